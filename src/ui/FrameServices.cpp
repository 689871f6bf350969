/*
 * Holds the one registered frame pointer without owning it; a later Register replaces it.
 */
#include "ui/FrameServices.h"

namespace {

IFrameServices* g_pFrameServices = nullptr;

} // namespace

IFrameServices* IFrameServices::Instance() {
    return g_pFrameServices;
}

void IFrameServices::Register(IFrameServices* frame) {
    g_pFrameServices = frame;
}
