#include "engrave.h"

#include "common/filehelp.h"
#include "engine/model/miditext.h"
#include "engine/read/smfread.h"
#include "engine/svx.h"
#include "platform/folders.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>

#include <algorithm>
#include <cmath>

namespace engrave {

QImage PageImage(int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_RGB32);
    const int perMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMeter);
    image.setDotsPerMeterY(perMeter);
    image.fill(Qt::white);
    return image;
}

Engraver::Engraver() : engine_(std::make_unique<NScorvexFilenames>())
{
    engine_->OpenSettings(&settings_);
}

Engraver::~Engraver()
{
    // The engine goes without CloseSettings: the settings file stays as it was.
    engine_.reset();
}

SVX_ENGN& Engraver::engine()
{
    return *engine_;
}

bool Engraver::Load(const std::string& midi, const std::string& textFile, std::string* error)
{
    std::string text;
    if (!textFile.empty()) {
        size_t n = 0;
        char* buf = common::ReadWholeFile(textFile.c_str(), &n);
        if (!buf) {
            if (error)
                *error = "cannot read the settings text " + textFile;
            return false;
        }
        text.assign(buf, n);
        common::FreeBlock(buf);
    }
    song_ = midi;
    // A FIFO or a device would block the reader or feed it endless bytes: what
    // stands there is named, as for a file that holds too little.
    if (std::string why = platform::WhyNotRegularFile(midi); !why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    const long long size = common::FileSize(midi.c_str());
    if (size <= 8) {
        if (error)
            *error = size < 0    ? "cannot read the MIDI file " + midi
                     : size == 0 ? midi + " is empty"
                                 : midi + " is not a Standard MIDI File: it holds " + std::to_string(size) +
                                       " byte" + (size == 1 ? "" : "s");
        return false;
    }
    if (!engine_->LoadFile(midi.c_str(), &settings_, textFile.empty() ? nullptr : text.c_str(), nullptr, 0) &&
        engine_->GetImageLength() == 0) {
        if (error)
            *error = midi + " is not a Standard MIDI File";
        return false;
    }
    return true;
}

bool Engraver::LoadImage(const std::string& name, const std::string& image, std::string* error)
{
    song_ = name;
    engine_->LoadFile(name.c_str(), &settings_, nullptr, image.data(), static_cast<long>(image.size()));
    if (engine_->GetImageLength() == 0) {
        if (error)
            *error = name + " is not a Standard MIDI File";
        return false;
    }
    return true;
}

int Engraver::Layout(int width, int height, int dpi)
{
    layoutDc_.reset();
    layoutImage_ = std::make_unique<QImage>(PageImage(width, height, dpi));
    layoutDc_ = platform::QtDeviceContext::ForImage(*layoutImage_);
    dpi_ = dpi;
    engine_->SetDevice(layoutDc_.get());
    engine_->SetCanvas(layoutDc_.get());
    pages_ = engine_->CalcPage(layoutDc_.get(), &settings_, currentText().c_str());
    return pages_;
}

std::string Engraver::currentText()
{
    // The text model's text goes to every layout, as a score window hands
    // its text over: the model's lists are built from it.
    const NMidiText* model = engine_->GetMidiText();
    return model && model->GetText() ? std::string(model->GetText()) : std::string();
}

int Engraver::Pages() const
{
    return pages_;
}

int Engraver::Reduction() const
{
    return engine_->GetReduction();
}

bool Engraver::RenderPage(int page, QImage& image)
{
    if (page < 1 || page > pages_)
        return false;
    image.fill(Qt::white);
    auto dc = platform::QtDeviceContext::ForImage(image);
    if (!dc || !dc->painter())
        return false;
    engine_->PrintPage(dc.get(), page, image.width(), image.height());
    // The fonts go back to the layout's device before this one goes.
    engine_->SetCanvas(layoutDc_.get());
    engine_->stages.SetDCAll(engine_.get(), layoutDc_.get(), engine_->GetDpiY());
    return dc->End();
}

bool Engraver::HasNotes() const
{
    const int tracks = std::min(GetSmfTrackCount(engine_.get()), kMaxSmfTracks);
    for (int i = 0; i < tracks; ++i)
        if (GetTrackNoteCount(engine_.get(), i) > 0)
            return true;
    return false;
}

bool Engraver::LeftOut() const
{
    return ReadLeftOut(engine_.get());
}

std::string Engraver::NoNotesReason() const
{
    // A file the reader refused (said before) gives no track at all.
    if (GetSmfTrackCount(engine_.get()) <= 0)
        return song_ + " is not read; nothing was written";
    return song_ + ": no note could be read; nothing was written";
}

bool Engraver::WritePdf(const std::string& path, std::string* error)
{
    // The PDF goes to a temporary file first, put in place by End: a song
    // without notes or a failed page leaves no file behind.
    platform::PrintJob job;
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    std::string why;
    if (!job.BeginPdf(path, QString::fromLocal8Bit(song_.c_str()), a4, platform::kPdfResolution, &why)) {
        if (error)
            *error = why.empty() ? "cannot write " + path : why;
        return false;
    }
    platform::DeviceContext* dc = job.dc();
    engine_->SetDevice(dc);
    engine_->SetCanvas(dc);
    pages_ = engine_->CalcPage(dc, &settings_, currentText().c_str());
    const bool notes = HasNotes();
    if (notes && pages_ > 0) {
        for (int p = 1; p <= pages_; ++p) {
            if (p > 1)
                job.NewPage();
            engine_->PrintPage(dc, p, 0, 0);
        }
    }
    engine_->SetCanvas(nullptr);
    engine_->stages.SetDCAll(engine_.get(), nullptr, engine_->GetDpiY());
    if (!notes || pages_ <= 0) {
        if (error)
            *error = !notes ? NoNotesReason() : song_ + ": the song could not be laid out; nothing was written";
        return false; // the job is abandoned: nothing is written
    }
    if (!job.End(&why)) {
        if (error)
            *error = why.empty() ? "cannot write " + path : why;
        return false;
    }
    return true;
}

} // namespace engrave
