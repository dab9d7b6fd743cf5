#pragma once

#include "Features/Settings/SettingsShortcutSection.h"
#include "Utils/TechCard.h"

class PhysicalKeyboard;
class QComboBox;
class SettingsBadge;
class SettingsSlider;
class SettingsStore;
class SettingsSwitch;

// Where and how the drawer shows: edge, width, slide speed, the preview pane and its height,
// and the toggle shortcut.
class SettingsDrawerTab : public TechCard
{
    Q_OBJECT

public:
    SettingsDrawerTab(SettingsStore& settings, ShortcutConflictService& conflictService,
        SettingsShortcutSection::SaveShortcut saveShortcut,
        std::function<void(bool)> suspendHotkeys, PhysicalKeyboard& keyboard,
        QWidget* parent = nullptr);

    // "420 PX": the stored points with the fraction cut off; a value that is no finite number
    // (only possible when the file was edited by hand) shows as "— PX".
    static QString pixelBadgeText(double value);

    QComboBox* edgePicker() const { return m_edge; }
    SettingsBadge* widthBadge() const { return m_widthBadge; }
    SettingsSlider* widthSlider() const { return m_width; }
    QComboBox* animationPicker() const { return m_animation; }
    SettingsSwitch* previewSwitch() const { return m_preview; }
    QWidget* previewHeightBlock() const { return m_heightBlock; }
    SettingsBadge* previewHeightBadge() const { return m_heightBadge; }
    SettingsSlider* previewHeightSlider() const { return m_height; }
    SettingsShortcutSection* shortcutSection() const { return m_shortcut; }

public Q_SLOTS:
    void refresh();

private:
    SettingsStore& m_settings;
    QComboBox* m_edge;
    SettingsBadge* m_widthBadge;
    SettingsSlider* m_width;
    QComboBox* m_animation;
    SettingsSwitch* m_preview;
    QWidget* m_heightBlock;
    SettingsBadge* m_heightBadge;
    SettingsSlider* m_height;
    SettingsShortcutSection* m_shortcut;
};
