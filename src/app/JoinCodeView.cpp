#include "app/JoinCodeView.h"

#include "app/MainFrm.h"
#include "app/resources/LanguagePack.h"
#include "state/WizardState.h"
#include "steps/JoinCode.h"
#include "ui/Image.h"
#include "ui/ResourceError.h"
#include "ui_MainForm.h"

#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace quvo {
namespace {

constexpr int kCodeMaxSide = 160;      // the side column is 183 wide
constexpr int kGap = 6;                // between the code and the caption
constexpr int kCaptionBelow = 3;       // rows kept below the caption's text
constexpr int kNameMaxPx = 14;         // the network's name: as the side column's titles
constexpr int kNameMinPx = 11;         // and no smaller than any text of the packs
constexpr QRgb kNameColour = 0x00518C; // the brand colour of the titles

// The font the packs are drawn with, so that the name matches the caption above it.
QFont NameFont(int px) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(px);
    font.setBold(true);
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

// Keeps the code picture in step with the Finish button: the code belongs to the closing
// view and must not stay on the page when a later run of the page shows its first step.
class FollowFinishButton : public QObject {
public:
    FollowFinishButton(QWidget* finish, kit::Image* code) : QObject(code), code_(code) {
        finish->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            auto* finish = static_cast<QWidget*>(watched);
            // A page that goes behind another hides the button with it; that is no reason
            // to take the code away.
            code_->setVisible(finish->isVisibleTo(finish->parentWidget()) && code_->hasPicture());
        }
        return false;
    }

private:
    kit::Image* code_;
};

struct Caption {
    QPixmap picture;
    QString text;
};

// The picture without the empty rows below its text: a caption of one line and one of three
// both sit right above the name.
QPixmap WithoutEmptyRowsBelow(const QPixmap& picture) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(0, image.height() - 1);
    int rows = image.height();
    for (; rows > 0; --rows) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(rows - 1));
        if (std::any_of(line, line + image.width(), [&](QRgb p) { return p != background; }))
            break;
    }
    return picture.copy(0, 0, picture.width(), std::min(image.height(), rows + kCaptionBelow));
}

Caption LoadCaption() {
    const WizardState& state = wizardState();
    const QString name =
        QLatin1String(kJoinCodeCaption) + QLatin1String(LanguageSuffix(state.language));
    Caption caption;
    const LanguagePack* pack = state.resourceLibrary;
    QPixmap picture;
    if (pack == nullptr || !picture.load(pack->picturePath(name)))
        throw kit::ResourceError(name.toStdString());
    caption.picture = WithoutEmptyRowsBelow(picture);
    QFile file(pack->textPath(name));
    if (file.open(QIODevice::ReadOnly))
        caption.text = QString::fromUtf8(file.readAll()).simplified();
    return caption;
}

// The name at the largest size from 14 to 11 pixels at which it fits on one line; at 11
// pixels a longer name is broken anywhere (a network name need not have spaces).
struct PlacedName {
    QFont font;
    int height;
};

PlacedName PlaceName(const QString& name, int width) {
    for (int px = kNameMaxPx; px >= kNameMinPx; --px) {
        const QFontMetrics metrics(NameFont(px));
        if (metrics.horizontalAdvance(name) <= width || px == kNameMinPx) {
            const QRect bounds = metrics.boundingRect(
                QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWrapAnywhere, name);
            return {NameFont(px), bounds.height()};
        }
    }
    return {NameFont(kNameMinPx), 0};
}

} // namespace

void ShowJoinCode(TMainForm& form) {
    auto* ui = form.ui();
    kit::Image* view = ui->NetworkStatusJoinCodeIB;
    if (view->findChild<FollowFinishButton*>() == nullptr)
        new FollowFinishButton(ui->NetworkStatusStep2ImgIB, view);

    const auto& network = AcceptedWirelessNetwork();
    const QImage code = network ? RenderQrCode(WifiJoinText(*network), kCodeMaxSide) : QImage();
    if (code.isNull()) {
        view->clearPicture();
        view->setAccessibleName(QString());
        view->setVisible(false);
        return;
    }

    const Caption caption = LoadCaption();
    const QString name =
        QString::fromUtf8(network->ssid.data(), static_cast<qsizetype>(network->ssid.size()));
    const int width = view->width();
    const PlacedName placed = PlaceName(name, width);
    const int captionTop = code.height() + kGap;
    const int nameTop = captionTop + caption.picture.height();

    // One picture on the side column's own colour, which the caption is drawn on.
    const QImage captionImage = caption.picture.toImage();
    QPixmap picture(width, std::min(view->height(), nameTop + placed.height));
    picture.fill(QColor(captionImage.pixel(0, captionImage.height() - 1)));
    {
        QPainter p(&picture);
        p.drawImage((width - code.width()) / 2, 0, code);
        p.drawPixmap((width - caption.picture.width()) / 2, captionTop, caption.picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(placed.font);
        p.setPen(QColor(kNameColour));
        p.drawText(QRect(0, nameTop, width, placed.height),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, name);
    }
    view->setPicture(picture);
    // A screen reader hears the caption with the name, as the picture reads.
    view->setAccessibleName(caption.text + QLatin1Char(' ') + name);
    view->setVisible(ui->NetworkStatusStep2ImgIB->isVisibleTo(ui->NetworkStatusPL));
}

} // namespace quvo
