/*
 * Builds the version box and decides what its address label may open. WebAddress cuts the label's
 * text down to an http or https address with a host. The constructor lays out the icon, name,
 * version and address, and makes the dialog the label's event filter, so a left click released
 * over the label calls Label2Click. Label2Click hands an accepted address to the opener given at
 * construction. It shows a warning when the text is rejected, when no opener was given, or when
 * the opener reports failure.
 */
#include "app/dialogs/about.h"

#include "app/mainwindow/texts.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

QUrl WebAddress(const QString& text)
{
    // Blanks at either end are dropped before parsing, so an address stored with surrounding
    // spaces still passes. Strict parsing refuses malformed text rather than repairing it.
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // Both tests are needed: a bare host name has no scheme, so it parses as a relative URL with
    // an empty scheme, and a file or mailto address has no network host.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

QPixmap ProgramIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All drawing below uses a 64 x 64 design grid; the scale maps that grid onto `size` pixels,
    // so a size of 48 draws at three quarters.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, QColor(0x1b, 0x2a, 0x49));
    g.setColorAt(1, QColor(0x2e, 0x5e, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    // Five staff lines and a quaver on them.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(8, 18 + line * 7), QPointF(56, 18 + line * 7));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // save and restore keep the rotation to the note head, so the stem and flag drawn next stay
    // upright.
    p.save();
    p.translate(27, 42);
    p.rotate(-20);
    p.drawEllipse(QRectF(-7, -5, 14, 10));
    p.restore();
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(33, 41), QPointF(33, 12));
    QPainterPath flag;
    flag.moveTo(33, 12);
    flag.cubicTo(36, 20, 46, 22, 42, 33);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
    return pixmap;
}

TAboutBox::TAboutBox(const QString& address, Opener open, QWidget* parent) : QDialog(parent), open_(std::move(open))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    // A dialog's border: no resizing, no help button.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto* column = new QVBoxLayout(this);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(12, 12, 12, 12);
    auto* top = new QHBoxLayout;
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(ProgramIconPixmap(48));
    ProgramIcon->setFixedSize(48, 48);
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    ProductName = new QLabel(QStringLiteral("Scorvex for Windows"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont nameFont;
    nameFont.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    nameFont.setBold(true);
    nameFont.setPixelSize(19);
    ProductName->setFont(nameFont);
    QPalette blue = ProductName->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ProductName->setPalette(blue);
    names->addWidget(ProductName);
    Version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(smfmain::kVersion), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    names->addWidget(Version);
    names->addStretch(1);
    top->addSpacing(10);
    top->addLayout(names, 1);
    panel->addLayout(top);
    panel->addSpacing(14);
    Label2 = new QLabel(address, Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Plain text keeps the configured address from being read as markup.
    Label2->setTextFormat(Qt::PlainText);
    QFont link = Label2->font();
    link.setItalic(true);
    link.setUnderline(true);
    Label2->setFont(link);
    Label2->setPalette(blue);
    Label2->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the dialog catches the label's mouse events in
    // eventFilter.
    Label2->installEventFilter(this);
    panel->addWidget(Label2);
    column->addWidget(Panel1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(OKButton, 0, Qt::AlignHCenter);

    // The layout's preferred size, widened to at least 300 pixels, becomes fixed, so the box
    // cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    // Centred on the screen.
    if (QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e)
{
    // Only a left-button release inside the label counts, so pressing on it and dragging off
    // cancels the click. The event is consumed so the label does not handle it too.
    if (watched == Label2 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && Label2->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        Label2Click();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TAboutBox::Label2Click()
{
    const QString text = Label2->text();
    const QUrl url = WebAddress(text);
    // A rejected text comes back as a null QUrl, and a null QUrl is empty.
    if (url.isEmpty()) {
        // The message is built in UTF-8 and converted to CP932 before it goes to ShowInfo.
        platform::ShowInfo(platform::Utf8ToCp932("http か https のアドレスではないので開きません。\n" + text.toStdString()),
                           smfmain::kMessageCaption, platform::MsgIcon::Warning);
        return;
    }
    // A missing opener and an opener that returns false give the same warning.
    if (!open_ || !open_(url))
        platform::ShowInfo(platform::Utf8ToCp932("アドレスを開けませんでした。\n" + text.toStdString()),
                           smfmain::kMessageCaption, platform::MsgIcon::Warning);
}
