// The engine's own copy of a Standard MIDI File, judged once as it comes by
// the rule every reader of the suite takes (common/smfjudge.h): what the
// file is worth, its track and XF chunks and how far each is read, whether
// it follows the XF layout. The engine reads the image again for every
// layout (each pass of the reduction, the view, the printer); every reading
// takes the one judgement kept here and never walks the file to judge it
// again, so no reading learns late what the file is.
//
// New bytes are judged as they are taken: the judgement always belongs to
// the bytes held. An empty image is judged as an empty file (refused).
#pragma once

#include "common/smfjudge.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SmfImage {
public:
    SmfImage();

    // Takes the bytes of a file and judges them.
    SmfImage& operator=(std::vector<uint8_t> bytes);
    void assign(const uint8_t* first, const uint8_t* last);
    void clear();

    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const common::SmfJudgement& judged() const { return judged_; }

private:
    std::vector<uint8_t> bytes_;
    common::SmfJudgement judged_;
};
