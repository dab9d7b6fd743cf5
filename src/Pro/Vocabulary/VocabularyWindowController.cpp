/*
 * Creates the vocabulary window on its first show, applies the theme, and centres the window on
 * the primary screen once. Later shows reuse the window wherever it was left.
 */
#include "Pro/Vocabulary/VocabularyWindowController.h"

#include "Pro/Vocabulary/VocabularyView.h"
#include "Pro/Vocabulary/VocabularyViewModel.h"
#include "Utils/TechTheme.h"

#include <QGuiApplication>
#include <QScreen>

VocabularyWindowController::VocabularyWindowController(
    VocabularyViewModel& viewModel, SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
{ }

VocabularyWindowController::~VocabularyWindowController() = default;

void VocabularyWindowController::show()
{
    // The reread comes first on every call, so the window shows the store as it is now.
    m_viewModel.refresh();
    if (!m_window) {
        TechTheme::applyToApplication();
        m_window = std::make_unique<VocabularyView>(m_viewModel, m_settings);
        m_window->setWindowTitle(windowTitle());
        m_window->resize(560, 420);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    // showNormal also restores a minimized window; raise and activateWindow then bring it forward.
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
