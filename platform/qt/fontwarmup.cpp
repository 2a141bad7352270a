/*
 * Runs FcInit on its own thread from construction; Finish joins it under a mutex, so repeated or
 * concurrent calls join once.
 */
#include "platform/qt/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace platform {

FontConfigWarmUp::FontConfigWarmUp()
    : loader_([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    Finish();
}

void FontConfigWarmUp::Finish()
{
    std::lock_guard<std::mutex> lock(finishing_);
    if (loader_.joinable())
        loader_.join();
}

} // namespace platform
