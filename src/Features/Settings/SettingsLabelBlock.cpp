/*
 * Stacks a row title, upper-cased with wider letter spacing, over a word-wrapped muted subtitle, 3
 * px apart with no margins. Only the subtitle is exposed, so callers can change its text later.
 */
#include "Features/Settings/SettingsLabelBlock.h"

#include "Utils/SettingsText.h"
#include "Utils/TechTheme.h"

#include <QVBoxLayout>

namespace {

QFont titleFont()
{
    QFont font = TechTheme::labelFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

} // namespace

SettingsLabelBlock::SettingsLabelBlock(
    const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_title(new SettingsText(title.toUpper(), titleFont(), &ThemePalette::text, this))
    , m_subtitle(new SettingsText(
          subtitle, TechTheme::systemFont(11, QFont::Medium), &ThemePalette::muted, this))
{
    m_subtitle->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    // The accessible name uses the title as given, not the upper-cased text on screen.
    setAccessibleName(title);
}
