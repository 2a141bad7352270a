// Printing from a score window (the whole score, a page range, the page
// shown, or the part scores), the command line's print without a dialog,
// and the bitmap export of the page shown.
#include "app/children/score/stuff.h"

#include "app/print/scoreprint.h"

#include "app/widgets/qtext.h"
#include "app/widgets/waitcursor.h"
#include "engine/model/miditext.h"
#include "engine/draw/printsettings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The bitmap's name proposed to the save dialog: the song's name with ".bmp".
std::string BitmapNameFor(const std::string& path)
{
    std::string pdf = platform::PdfPathFor(path);
    return pdf.substr(0, pdf.size() - 4) + ".bmp";
}

} // namespace

std::string PrintPdfName(const std::string& songPath, const PrintExtent& extent)
{
    const std::string pdf = platform::PdfPathFor(songPath);
    std::string name = pdf.substr(0, pdf.size() - 4);
    // Piece by piece: GCC 12 takes "-track" + std::to_string(...) for an
    // overlapping copy (-Wrestrict).
    if (extent.track > 0) {
        name += "-track";
        name += std::to_string(extent.track);
    }
    if (extent.parts) {
        name += "-parts";
    } else if (extent.from > 1 || extent.to < extent.pageCount) {
        name += "-p";
        name += std::to_string(extent.from);
        if (extent.to != extent.from) {
            name += '-';
            name += std::to_string(extent.to);
        }
    }
    return name + ".pdf";
}

// ---------------------------------------------------------------------------
// The standard dialogs

bool StuffDialogs::Print(QWidget* parent, QPrinter& printer, int pageCount, PrintChoice& choice)
{
    printer.setFromTo(1, pageCount);
    printer.setPrintRange(QPrinter::PageRange);
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice = PrintChoice{1, pageCount, false};
    switch (printer.printRange()) {
    case QPrinter::Selection:
    case QPrinter::CurrentPage:
        choice.selection = true;
        break;
    case QPrinter::PageRange:
        if (printer.fromPage() > 0) {
            choice.from = printer.fromPage();
            choice.to = printer.toPage() > 0 ? printer.toPage() : pageCount;
        }
        break;
    case QPrinter::AllPages:
        break;
    }
    return true;
}

std::optional<std::string> StuffDialogs::SaveBitmap(QWidget* parent, const std::string& proposed)
{
    QFileDialog dialog(parent, QStringLiteral("ビットマップファイルとして保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("ビットマップ (*.bmp)"), QStringLiteral("PNG (*.png)")});
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.selectFile(FromNative(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return NativePathFromDialog(dialog.selectedFiles().first(), proposed);
}

std::optional<QString> StuffDialogs::AskWidth(QWidget* parent, int currentWidth)
{
    bool ok = false;
    QString typed = QInputDialog::getText(parent, QStringLiteral("出力画像サイズ"),
                                          QStringLiteral("幅のピクセル数（高さは自動計算）"), QLineEdit::Normal,
                                          QString::number(currentWidth), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

// ---------------------------------------------------------------------------
// Printing

bool TStuffChild::PrintButtonClick(int senderTag)
{
    const int count = PageCount();
    if (!engine_)
        return false;
    if (const QString why = WhyNothingShown(); !why.isEmpty()) {
        ShowStatus(why);
        Report("印刷するページがありません。" + why.toStdString(), false);
        return false;
    }
    // Without the dialog and without a printer no printer is needed at all:
    // the pages go straight to the PDF.
    const bool direct = printWithoutDialog_ && !platform::PrinterInstalled();
    const bool parts = senderTag == 1;
    // The PDF that stands in for a printer is named after what it holds.
    const std::string proposedPdf = PrintPdfName(path_, PrintExtent{Tag, parts, 1, count, count});
    std::unique_ptr<QPrinter> printer;
    PrintChoice choice{1, count, false};
    if (!direct) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        platform::SetupPrinter(*printer, proposedPdf);
        printer->setDocName(scoreprint::DocumentTitle(*engine_, path_));
        if (!printWithoutDialog_ && !Dialogs().Print(this, *printer, count, choice))
            return false;
    }

    WaitCursor wait;
    int from = std::clamp(choice.from, 1, count);
    int to = std::clamp(choice.to, from, count);
    if (choice.selection && CurrentPage() > 0)
        from = to = CurrentPage();

    // A file named in the print dialog is taken as the bytes on disk; the
    // name proposed, kept, becomes the name of the pages chosen.
    const std::string pdf = PrintPdfName(path_, PrintExtent{Tag, parts, from, to, count});
    auto pdfOfPrinter = [&]() {
        const QString named = printer->outputFileName();
        return QDir::cleanPath(named) == QDir::cleanPath(FromNative(proposedPdf)) ? pdf
                                                                                 : NativePathFromDialog(named, proposedPdf);
    };
    platform::PrintJob job;
    std::string error;
    bool begun = false;
    if (!printer)
        begun = scoreprint::BeginStandInPdf(job, pdf, scoreprint::DocumentTitle(*engine_, path_), &error);
    else if (platform::PrintsToFile(*printer))
        begun = job.BeginPdf(pdfOfPrinter(), printer->docName(), printer->pageLayout(), printer->resolution(), &error);
    else
        begun = job.Begin(*printer, &error);
    if (!begun) {
        ShowStatus(QStringLiteral("印刷を始められませんでした"));
        Report("印刷を始められませんでした。\n" + error, true);
        return false;
    }
    SVX_SetColorMode(engine_.get(), colorMode_);
    platform::DeviceContext* dc = job.dc();
    engine_->SetCanvas(dc);

    // The pages go out as svx-engrave prints them.
    int printed = 0;
    auto printPages = [&](int first, int last) {
        scoreprint::PrintPages(*engine_, job, first, last, printed,
                               [this](int p, int end) { ShowStatus(QStringLiteral("Print %1/%2").arg(p).arg(end)); });
    };

    NMidiText* model = engine_->GetMidiText();
    const int wasModified = model ? model->IsModified() : 0;
    if (!parts) {
        printPages(from, to);
    } else if (model) {
        // The parts' rows are taken first: every layout rebuilds the lists.
        std::vector<RowMask> masks;
        for (int k = 0; RowMask* mask = model->GetPart(k); ++k)
            masks.push_back(*mask);
        const std::string ownText = model->GetText() ? model->GetText() : "";
        const bool hasText = model->GetText() != nullptr;
        for (size_t k = 0; k < masks.size(); ++k) {
            ShowStatus(QStringLiteral("パート譜印刷：No.%1").arg(k + 1));
            SetRowMask(engine_.get(), &masks[k]);
            const int pages = scoreprint::LayOutForView(engine_.get(), dc, settings(), hasText ? ownText.c_str() : nullptr);
            if (pages > 0)
                printPages(1, pages);
        }
        // The screen shows the full score again.
        layoutDirty_ = true;
    }

    RestoreFormCanvas();
    const bool ended = printed > 0 && job.End(&error);

    if (parts) {
        // The layout on the screen is made anew; printing changed no text.
        SetEditState(true, false, false);
        EndEdit();
        if (model && engine_ && engine_->GetMidiText() == model)
            model->SetModified(wasModified);
    } else if (printed > 0) {
        // The edit mode finds its slots in the page drawn last: the page
        // shown is drawn again before it looks.
        slotsStale_ = true;
    }
    // The bar ends with what happened, in place of the progress that led
    // there, before a box says more.
    if (parts)
        ShowStatus(ended ? QStringLiteral("パート譜印刷：完了") : QStringLiteral("パート譜印刷：できませんでした"));
    else
        ShowStatus(ended ? QStringLiteral("印刷：完了")
                   : printed > 0 ? QStringLiteral("印刷できませんでした")
                                 : QStringLiteral("印刷するページがありません"));
    if (printed <= 0)
        Report("印刷するページがありません。", false);
    else if (!ended)
        Report("印刷できませんでした。\n" + error, true);
    else if (!job.outputFile().empty())
        Report(std::string(platform::PrinterInstalled() ? "" : "プリンターがないため、") + "PDF ファイルに出力しました。\n" +
                   platform::PathForDisplay(job.outputFile()),
               false);
    return ended;
}

bool TStuffChild::printWithoutDialog()
{
    // A window that was never shown has not been laid out yet.
    if (!laidOut_)
        Refresh();
    printWithoutDialog_ = true;
    const bool ok = PrintButtonClick(0);
    printWithoutDialog_ = false;
    return ok;
}

// ---------------------------------------------------------------------------
// Bitmap export

bool TStuffChild::bmpBtnClick()
{
    const int page = CurrentPage();
    if (!engine_)
        return false;
    if (const QString why = WhyNothingShown(); !why.isEmpty() || page <= 0 || image_.isNull()) {
        const QString said = why.isEmpty() ? QStringLiteral("ページが表示されていません。") : why;
        ShowStatus(said);
        Report("保存するページがありません。" + said.toStdString(), false);
        return false;
    }
    std::optional<std::string> file = Dialogs().SaveBitmap(this, BitmapNameFor(path_));
    if (!file || file->empty())
        return false;
    std::optional<QString> typed = Dialogs().AskWidth(this, image_.width());
    if (!typed)
        return false;
    std::optional<QSize> size = ExportSize(*typed, image_.width(), image_.height());
    if (!size) {
        Report("画像の幅は 1 から " + std::to_string(kMaxExportWidth) + " までの整数で指定してください（高さは " +
                   std::to_string(kMaxExportHeight) + " まで）。\n何も保存していません。",
               false);
        return false;
    }
    QImage out(*size, QImage::Format_RGB32);
    if (out.isNull()) {
        Report("画像を作れませんでした。何も保存していません。", true);
        return false;
    }
    out.setDotsPerMeterX(image_.dotsPerMeterX() * size->width() / std::max(1, image_.width()));
    out.setDotsPerMeterY(out.dotsPerMeterX());
    drawPageImage(out, page);

    const QString suffix = QString::fromStdString(*file).section(QLatin1Char('.'), -1).toLower();
    const char* format = suffix == QLatin1String("png") ? "PNG" : "BMP";
    std::string error;
    if (!platform::SaveImageFile(out, *file, format, &error)) {
        Report("画像を保存できませんでした。\n" + platform::PathForDisplay(*file) + (error.empty() ? std::string() : "\n" + error), true);
        return false;
    }
    ShowStatus(QStringLiteral("保存しました: ") + ShownPath(*file));
    return true;
}
