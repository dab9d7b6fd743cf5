#include "Pipeline/PluginPackageChooser.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

PluginPackageChooser::PluginPackageChooser(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Install Brevanta Plugin"))
{
    setObjectName(QStringLiteral("PluginPackageChooser"));
    // The toolkit's own dialog: it behaves the same on every desktop and needs no portal.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Any file mode lists files and folders alike and lets either be selected; accept() below
    // keeps it from stepping into a selected folder instead of choosing it.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    setViewMode(QFileDialog::Detail);
    // Room for the name, size, type and date columns side by side: the name takes what the
    // others leave, and they are as wide as what they show.
    resize(820, 500);
    if (auto* list = findChild<QTreeView*>()) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

void PluginPackageChooser::accept()
{
    const QStringList selected = selectedFiles();
    if (selected.size() != 1 || !QFileInfo::exists(selected.first())) {
        // A typed name that leads nowhere: the dialog says so and stays open.
        QFileDialog::accept();
        return;
    }
    m_chosen = selected.first();
    QDialog::accept();
}
