/*
 * Every way of setting bytes goes through operator=, which stores then judges them, so the
 * judgement always matches the bytes held.
 */
#include "model/smfimage.h"

#include <utility>

SmfImage::SmfImage() : judged_(common::JudgeSmf(nullptr, 0)) {}

SmfImage& SmfImage::operator=(std::vector<uint8_t> bytes)
{
    bytes_ = std::move(bytes);
    judged_ = common::JudgeSmf(bytes_.data(), bytes_.size());
    return *this;
}

void SmfImage::assign(const uint8_t* first, const uint8_t* last)
{
    *this = std::vector<uint8_t>(first, last);
}

void SmfImage::clear()
{
    *this = std::vector<uint8_t>();
}
