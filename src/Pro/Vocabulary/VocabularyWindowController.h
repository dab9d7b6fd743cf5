#pragma once

#include <QObject>

#include <memory>

class SettingsStore;
class VocabularyView;
class VocabularyViewModel;

// The vocabulary window: made on the first show() and kept; closing only hides it, so the
// search text and the last status line come back with it.
class VocabularyWindowController : public QObject
{
    Q_OBJECT

public:
    VocabularyWindowController(
        VocabularyViewModel& viewModel, SettingsStore& settings, QObject* parent = nullptr);
    ~VocabularyWindowController() override;

    // Reads the words again, then brings the window to the front.
    void show();

    static QString windowTitle() { return QStringLiteral("Brevanta Vocabulary"); }
    // Absent until the first show().
    VocabularyView* view() const { return m_window.get(); }

private:
    VocabularyViewModel& m_viewModel;
    SettingsStore& m_settings;
    std::unique_ptr<VocabularyView> m_window;
};
