#include "platform/qt/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace platform {

FontConfigWarmUp::FontConfigWarmUp()
    : loader_([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (loader_.joinable())
        loader_.join();
}

} // namespace platform
