// The program's entry point: the scene saver on the window layer's host, run in the
// mode of the command line.
#include "platform/d3dx/effect/hlsl_isolated.h"
#include "shell/framework/command_line.h"
#include "shell/framework/ui_host.h"
#include "shell/saver/scene_saver.h"

int main(int argc, char** argv) {
    // First, while the program is small: scene effects compile in children of this helper.
    orv::fx::StartShaderCompileHelper();
    std::unique_ptr<SaverHost> host = CreateUiSaverHost();
    int result = 0;
    {
        CSceneSaver saver(host.get());
        saver.SetCommandLine(JoinCommandLine(argc, argv));
        saver.PrepareSaver(nullptr);
        result = saver.RunMode();
    }
    return result;
}
