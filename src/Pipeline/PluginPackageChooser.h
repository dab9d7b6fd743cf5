#pragma once

#include <QFileDialog>

// The "Install Brevanta Plugin" chooser: one item, a file or a folder, with no type filter.
// Double-clicking a folder opens it; choosing (the accept button) takes the selected entry as it
// is, folder or not, so a wrong pick is answered by the install's own refusal instead of being
// impossible to make. With nothing selected the open folder itself is the choice.
class PluginPackageChooser : public QFileDialog
{
    Q_OBJECT

public:
    explicit PluginPackageChooser(QWidget* parent = nullptr);

    // What was chosen; empty until the chooser is accepted.
    QString chosenPath() const { return m_chosen; }

public Q_SLOTS:
    void accept() override;

private:
    QString m_chosen;
};
