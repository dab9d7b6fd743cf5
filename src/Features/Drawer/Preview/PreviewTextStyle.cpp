/*
 * Makes a scrolling text view frameless, see-through and free of a horizontal scroll bar, then
 * gives the view and its viewport the active theme's text and highlight colours.
 */
#include "Features/Drawer/Preview/PreviewTextStyle.h"

#include "Utils/TechTheme.h"

#include <QAbstractScrollArea>
#include <QFrame>

void PreviewTextStyle::prepare(QAbstractScrollArea* view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sync(view);
}

void PreviewTextStyle::sync(QAbstractScrollArea* view)
{
    const ThemePalette p = TechTheme::activePalette();
    QPalette palette = view->palette();
    // Returns early when the text and highlight colours already match the theme. PlainTextPreview
    // calls this on every paint, and the check keeps those calls from setting the palette again.
    if (palette.color(QPalette::Text) == p.text && palette.color(QPalette::Highlight) == p.success)
        return;
    // All three groups get the same colours, so the view looks the same when unfocused or
    // disabled.
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Text, p.text);
        palette.setColor(group, QPalette::WindowText, p.text);
        // With a transparent base and window, and the translucent attributes set in prepare, what
        // lies behind the view shows through.
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Highlight, p.success);
        palette.setColor(group, QPalette::HighlightedText, p.onAccent);
    }
    view->setPalette(palette);
    // The viewport paints the text area, so it needs the palette as well.
    view->viewport()->setPalette(palette);
}
