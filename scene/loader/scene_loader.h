// Loads the scene the program carries (resource 107 of type "DDS") into a slide
// show and a document resource manager, and makes the manager current.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "platform/win/types.h"

class QS_DocResManager;
class QS_SlideShow_Light;

constexpr WORD kSceneResourceId = 107;

// Throws HResultError(ORV_E_MEDIANOTFOUND) when the resource is missing or empty or
// when its data is damaged. The new document is current afterwards and belongs to
// the caller (the thread's slot holds it).
QS_SlideShow_Light* LoadSceneFromResource();

// The same from bytes in memory: the header string, the slide show, the document.
// On failure nothing is left current and nothing leaks. The scene runtime is started
// first (scene_runtime.h).
QS_SlideShow_Light* LoadSceneFromMemory(const void* data, size_t size, std::unique_ptr<QS_DocResManager>* document);

QS_DocResManager* ReadDocResManager(IOF_ReadContext& context);

// The stored form LoadSceneFromMemory reads: the header string, the slide show, the
// document. The document is current while the items write (they record their file
// links in it) and the thread's earlier one is current again afterwards.
std::vector<BYTE> WriteSceneToMemory(QS_SlideShow_Light& show, QS_DocResManager& document);
