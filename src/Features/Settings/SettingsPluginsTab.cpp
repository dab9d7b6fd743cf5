#include "Features/Settings/SettingsPluginsTab.h"

#include "Features/Settings/SettingsDivider.h"
#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsView.h"
#include "Models/BuiltInClipPlugin.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Settings/SettingsStore.h"
#include "Utils/SettingsText.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The plugin's symbol in a small elevated box, accent while the plugin is on.
class PluginIcon : public QWidget
{
public:
    PluginIcon(const QString& symbol, bool on, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_on(on)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const ThemePalette p = TechTheme::activePalette();
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(box, p.elevated);
        TechTheme::paintSymbol(
            painter, m_symbol, QRectF(rect()), 16, m_on ? p.accent : p.muted, QFont::DemiBold);
    }

private:
    QString m_symbol;
    bool m_on;
};

QWidget* sectionHeader(const QString& title, const QString& subtitle, QPushButton* button)
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsView::labelBlock(title, subtitle), 1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return header;
}

QFont explanationFont()
{
    return TechTheme::systemFont(11, QFont::Medium);
}

void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (no look-up finds it again); deleted once the click that
            // may have started this is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QPushButton* iconButton(const QString& symbol, const QString& tip, const QString& name)
{
    auto* button = new QPushButton;
    TechSecondaryButtonStyle::apply(button, symbol);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(name);
    button->setFixedWidth(TechSecondaryButtonStyle::height);
    return button;
}

} // namespace

SettingsPluginsTab::SettingsPluginsTab(SettingsStore& settings,
    ClipPluginInstallStore& installStore, std::function<void()> openVocabulary, QWidget* parent)
    : TechCard(false, 10, parent)
    , m_settings(settings)
    , m_installStore(installStore)
    , m_openVocabulary(std::move(openVocabulary))
    , m_reset(new QPushButton(QStringLiteral("Reset")))
    , m_install(new QPushButton(QStringLiteral("Install Plugin")))
    , m_installStatus(SettingsView::statusText(QString(), &ThemePalette::success))
    , m_emptyStages(SettingsView::statusText(
          QStringLiteral("Enable plugins in the library below to configure auto-run stages."),
          &ThemePalette::muted))
    , m_stages(new QWidget)
    , m_stagesLayout(new QVBoxLayout(m_stages))
    , m_librarySection(new QVBoxLayout)
    , m_library(new QWidget)
    , m_libraryLayout(new QVBoxLayout(m_library))
{
    setObjectName(QStringLiteral("PluginsTab"));
    m_reset->setObjectName(QStringLiteral("ResetStagesButton"));
    m_emptyStages->setObjectName(QStringLiteral("EmptyStagesLine"));
    m_stages->setObjectName(QStringLiteral("StageList"));
    m_library->setObjectName(QStringLiteral("PluginLibrary"));
    m_install->setObjectName(QStringLiteral("InstallPluginButton"));
    m_installStatus->setObjectName(QStringLiteral("InstallStatusLine"));
    TechSecondaryButtonStyle::apply(m_reset);
    TechSecondaryButtonStyle::apply(m_install);
    for (QVBoxLayout* list : { m_stagesLayout, m_libraryLayout }) {
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(10);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto* stagesSection = new QVBoxLayout;
    stagesSection->setSpacing(10);
    stagesSection->addWidget(sectionHeader(QStringLiteral("Post-copy auto-run"),
        QStringLiteral("Only switched-on stages run automatically after a new clip is captured"),
        m_reset));
    stagesSection->addWidget(m_emptyStages);
    stagesSection->addWidget(m_stages);
    layout->addLayout(stagesSection);
    layout->addWidget(new SettingsDivider);

    m_librarySection->setSpacing(10);
    layout->addLayout(m_librarySection);
    m_librarySection->addWidget(sectionHeader(QStringLiteral("Plugin library"),
        QStringLiteral("Installed plugins available for manual buttons and auto-run pipelines"),
        m_install));
    m_librarySection->addWidget(m_library);
    m_librarySection->addWidget(m_installStatus);

    connect(m_reset, &QPushButton::clicked, &m_settings,
        &SettingsStore::resetPostCapturePipelineStages);
    connect(&m_settings, &SettingsStore::postCapturePipelineStagesChanged, this,
        &SettingsPluginsTab::refresh);
    connect(
        &m_settings, &SettingsStore::enabledPluginIDsChanged, this, &SettingsPluginsTab::refresh);
    connect(m_install, &QPushButton::clicked, this,
        [this] { m_installStore.chooseAndInstallPluginPackage(window()); });
    connect(&m_installStore, &ClipPluginInstallStore::installedExternalManifestsChanged, this,
        &SettingsPluginsTab::refresh);
    connect(&m_installStore, &ClipPluginInstallStore::statusMessageChanged, this,
        &SettingsPluginsTab::refresh);
    refresh();
}

QList<ClipPipelineStageConfiguration> SettingsPluginsTab::visibleStages() const
{
    const QSet<QString> enabled = m_settings.enabledPluginIDs();
    QList<ClipPipelineStageConfiguration> visible;
    for (const auto& stage :
        ClipPipelineStageConfiguration::sortedForRun(m_settings.postCapturePipelineStages())) {
        if (enabled.contains(stage.pluginID)) {
            visible.append(stage);
        }
    }
    return visible;
}

QList<ClipPluginManifest> SettingsPluginsTab::library() const
{
    return builtInClipPluginManifests() + m_installStore.installedExternalManifests();
}

std::optional<ClipPluginManifest> SettingsPluginsTab::manifest(const QString& pluginID) const
{
    return m_installStore.manifest(pluginID);
}

void SettingsPluginsTab::refresh()
{
    // Rows are rebuilt from the store; the keyboard focus goes back to the same control.
    QWidget* focused = QApplication::focusWidget();
    const QString focusedName
        = focused && isAncestorOf(focused) ? focused->objectName() : QString();

    clear(m_stagesLayout);
    const auto stages = visibleStages();
    for (const auto& stage : stages) {
        m_stagesLayout->addWidget(stageRow(stage));
    }
    m_emptyStages->setVisible(stages.isEmpty());
    m_stages->setVisible(!stages.isEmpty());

    clear(m_libraryLayout);
    for (const ClipPluginManifest& each : library()) {
        m_libraryLayout->addWidget(pluginRow(each));
    }

    const std::optional<QString> status = m_installStore.statusMessage();
    m_installStatus->setText(status.value_or(QString()));
    m_installStatus->setVisible(status.has_value());
    // Only the store's own failure text is a failure; a plugin may well be named "failed".
    m_installStatus->setRole(status && status->startsWith(QStringLiteral("Plugin install failed: "))
            ? &ThemePalette::warning
            : &ThemePalette::success);

    if (!focusedName.isEmpty()) {
        if (auto* again = findChild<QWidget*>(focusedName)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
}

QWidget* SettingsPluginsTab::stageRow(const ClipPipelineStageConfiguration& stage)
{
    auto* row = new SettingsRowFrame(SettingsRowFrame::rowLook());
    row->setObjectName(QStringLiteral("Stage_") + stage.id);
    const auto found = manifest(stage.pluginID);
    const QString title = found ? found->name : stage.pluginID;
    row->setAccessibleName(title);

    auto* toggle = new SettingsSwitch(title);
    toggle->setObjectName(QStringLiteral("StageSwitch_") + stage.id);
    toggle->setChecked(stage.enabled);
    connect(toggle, &QAbstractButton::toggled, this, [this, stage](bool on) {
        ClipPipelineStageConfiguration changed = stage;
        changed.enabled = on;
        m_settings.updatePostCapturePipelineStage(changed);
    });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        new SettingsText(title.toUpper(), TechTheme::labelFont(), &ThemePalette::text));
    auto* explanation = new SettingsText(stage.enabled
            ? QStringLiteral("Auto-runs after copy when content matches.")
            : QStringLiteral("Available, but not running automatically after copy."),
        explanationFont(), &ThemePalette::muted);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);

    auto* tag = new SettingsText(stage.enabled ? QStringLiteral("AUTO") : QStringLiteral("OFF"),
        TechTheme::monoFont(), stage.enabled ? &ThemePalette::success : &ThemePalette::muted);
    tag->setObjectName(QStringLiteral("StageTag_") + stage.id);
    tag->setFixedWidth(34);
    tag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QPushButton* up = iconButton(QStringLiteral("chevron.up"), QStringLiteral("Move up"),
        QStringLiteral("MoveUp_") + stage.id);
    QPushButton* down = iconButton(QStringLiteral("chevron.down"), QStringLiteral("Move down"),
        QStringLiteral("MoveDown_") + stage.id);
    const QString id = stage.id;
    connect(up, &QPushButton::clicked, this,
        [this, id] { m_settings.movePostCapturePipelineStage(id, -1); });
    connect(down, &QPushButton::clicked, this,
        [this, id] { m_settings.movePostCapturePipelineStage(id, +1); });

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(toggle);
    layout->addLayout(texts, 1);
    layout->addWidget(tag);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(up);
    buttons->addWidget(down);
    layout->addLayout(buttons);
    return row;
}

QWidget* SettingsPluginsTab::pluginRow(const ClipPluginManifest& manifest)
{
    const bool on = m_settings.enabledPluginIDs().contains(manifest.id);
    const bool wasm = manifest.entrypoint.isWasm();
    auto* row = new SettingsRowFrame({ 0.22, 0, 0, 7 });
    row->setObjectName(QStringLiteral("Plugin_") + manifest.id);
    row->setAccessibleName(manifest.name);
    auto* dim = new QGraphicsOpacityEffect(row);
    dim->setOpacity(on ? 1.0 : 0.58);
    row->setGraphicsEffect(dim);

    auto* toggle = new SettingsSwitch(manifest.name);
    toggle->setObjectName(QStringLiteral("PluginSwitch_") + manifest.id);
    toggle->setChecked(on);
    const QString id = manifest.id;
    connect(toggle, &QAbstractButton::toggled, this,
        [this, id](bool enabled) { m_settings.setPluginEnabled(enabled, id); });

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(
        new SettingsText(manifest.name.toUpper(), TechTheme::labelFont(), &ThemePalette::text));
    nameLine->addWidget(
        new SettingsText(manifest.version, TechTheme::monoFont(), &ThemePalette::muted));
    nameLine->addStretch(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(nameLine);
    auto* description
        = new SettingsText(manifest.description, explanationFont(), &ThemePalette::muted);
    description->setWordWrap(true);
    texts->addWidget(description);

    auto* tag = new SettingsText(wasm ? QStringLiteral("WASM") : QStringLiteral("BUILT-IN"),
        TechTheme::monoFont(), on ? &ThemePalette::success : &ThemePalette::muted);
    tag->setObjectName(QStringLiteral("PluginTag_") + manifest.id);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(toggle);
    layout->addWidget(new PluginIcon(
        wasm ? QStringLiteral("cube.transparent") : QStringLiteral("shippingbox"), on));
    layout->addLayout(texts, 1);
    if (manifest.id == builtInPluginID(BuiltInClipPlugin::addToVocabulary)) {
        // The one way into the saved words.
        auto* open = new QPushButton(QStringLiteral("Vocabulary"));
        open->setObjectName(QStringLiteral("OpenVocabularyButton"));
        TechSecondaryButtonStyle::apply(open);
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_openVocabulary) {
                m_openVocabulary();
            }
        });
        layout->addWidget(open);
    }
    layout->addWidget(tag);
    return row;
}
