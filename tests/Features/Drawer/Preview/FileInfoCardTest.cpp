#include "Features/Drawer/Preview/FileInfoCard.h"

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/PreviewBadge.h"
#include "Utils/TechTheme.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Pixels of about the reason line's colour inside area.
int textPixels(const QImage& image, const QRect& area, const QColor& text)
{
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green())
                    + std::abs(c.blue() - text.blue())
                < 60) {
                ++count;
            }
        }
    }
    return count;
}

// The reason a file is not shown reads whole in the pane's card, in both themes: wrapped
// between the columns of the corner where a clickable preview puts its "open larger" badge, and
// never cut off at the card's bottom.
TEST(FileInfoCardTest, TheReasonLineIsShownWholeAndKeepsClearOfTheCorner)
{
    FileInfoCard::Facts facts;
    facts.name = QStringLiteral("holiday-clip.mp4");
    facts.size = 4096;
    facts.typeName = QStringLiteral("MPEG-4 video");
    facts.modified = QDateTime::currentDateTime();
    const QString reasons[] = {
        QStringLiteral("This video cannot be shown: Your GStreamer installation is missing a "
                       "plug-in for the decoder of this stream."),
        QStringLiteral("No preview: LibreOffice took longer than 30 seconds"),
        // A long word with nowhere to break.
        QStringLiteral("No preview: /home/user/Documents/a-very-long-folder-name-without-any-"
                       "spaces/report.odt"),
    };
    for (AppVisualTheme theme : { AppVisualTheme::glassDay, AppVisualTheme::glassNight }) {
        TechTheme::setThemeSource([theme] { return theme; });
        const QColor text = TechTheme::palette(theme).text;
        for (const QString& reason : reasons) {
            SCOPED_TRACE(reason.toStdString() + " " + rawValue(theme).toStdString());
            FileInfoCard card(facts);
            card.setNote(reason);
            // The name is also drawn in the text colour: only the reason's own pixels count,
            // from a card without a reason.
            FileInfoCard bare(facts);
            const auto render = [&](FileInfoCard& which, QSize size) {
                which.resize(size);
                QImage image(size, QImage::Format_ARGB32);
                image.fill(TechTheme::palette(theme).background);
                which.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                return image;
            };
            const QSize pane(380, 200);
            const QImage shown = render(card, pane);
            const QImage tall = render(card, QSize(pane.width(), 800));
            const int reasonInPane = textPixels(shown, shown.rect(), text)
                - textPixels(render(bare, pane), shown.rect(), text);
            const int reasonWhole = textPixels(tall, tall.rect(), text)
                - textPixels(render(bare, QSize(pane.width(), 800)), tall.rect(), text);
            EXPECT_GT(reasonWhole, 100);
            EXPECT_GE(reasonInPane, reasonWhole * 0.97) << "the reason is not cut off";
            const int corner = PreviewBadge::size + ClickableFilePreview::badgeMargin;
            const QRect badgeColumn(pane.width() - corner, 0, corner, pane.height());
            EXPECT_EQ(textPixels(shown, badgeColumn, text), 0) << "nothing runs under the badge";
        }
    }
    TechTheme::setThemeSource({});
}

} // namespace
