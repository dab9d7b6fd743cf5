#include "Pipeline/PluginPackageChooser.h"

#include <QFileInfo>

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
    // Room for the name, size, type and date columns side by side.
    resize(780, 480);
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
