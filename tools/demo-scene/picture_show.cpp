/*
 * Turns a folder of pictures into a serialised slide show. The sorted file names drive one loop
 * that reads each file, checks it as an image, embeds it in the document and links a new slide to
 * it. The document is made current in a global slot while the show is built and written, and the
 * previous one comes back on return or on an exception. A single unreadable picture stops the
 * whole build.
 */
#include "tools/demo-scene/picture_show.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/d3dx/d3dx_texture.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"

namespace {

// What glslideshow does by default: a pan of five to seven seconds (the wander's own
// pace), two-second cross-fades, and at least three quarters of the picture in view.
constexpr float kFadeSeconds = 2.0f;
constexpr float kDisplaySeconds = 6.0f;
// 100 / 130 is about 0.77, which keeps to the three quarters named above.
constexpr unsigned kZoomPercent = 130;

std::vector<BYTE> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Judges by extension alone, so "A.JPG" passes as ".jpg" whatever it holds; the contents are
// checked when the slide is built.
bool IsPictureName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp" || ext == ".gif";
}

}  // namespace

std::vector<std::string> PictureFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && IsPictureName(entry.path())) names.push_back(entry.path().filename().string());
    // The directory iterator gives no set order. This sort compares characters, not numbers, so
    // "10.jpg" comes before "2.jpg".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<BYTE> BuildPictureShow(const std::string& dir) {
    const std::vector<std::string> names = PictureFilesIn(dir);
    if (names.empty()) throw std::runtime_error("no pictures in " + dir);

    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    // Locals are destroyed in reverse order: first the show, then this guard, then the document.
    // The slides therefore go while their document is current, and the slot never points at a
    // destroyed one.
    struct RestoreSlot {
        KZI_DocResManager* previous;
        ~RestoreSlot() { DocResManagerSlot::Set(previous); }
    } restore{previous};

    QS_SlideShow_Light show;
    for (const std::string& name : names) {
        const std::vector<BYTE> bytes = ReadAll(std::filesystem::path(dir) / name);
        // The camera's area follows the picture's own size.
        D3DXIMAGE_INFO info;
        // The empty test comes first so that the image parser is given at least one byte. A zero
        // side is refused because the camera area is set from these sizes.
        if (bytes.empty() || FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info)) ||
            info.Width == 0 || info.Height == 0)
            throw std::runtime_error("not a picture: " + name);
        EmbeddedFileRecord record(Utf8ToWide(name));
        record.SetData(bytes.data(), bytes.size());

        QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
        slide->name.Load(kzi_string(Utf8ToWide(name)));
        slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
        slide->background->pictureLink = doc.AddImageFile(record);
        QSM_Camera& camera = slide->background->Camera();
        camera.SetAreaFromPicture(info.Width, info.Height);
        camera.mode.Assign(QSM_Camera::kWander);
        camera.zoom.Set(kZoomPercent);
        slide->fadeIn.Assign(kFadeSeconds);
        slide->fadeOut.Assign(kFadeSeconds);
        slide->display.Assign(kDisplaySeconds);
        show.slides.push_back(slide);
    }

    return WriteSceneToMemory(show, doc);
}
