#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "models/available_model_info.h"
#include "services/studio_services.h"
#include "services/workspace/composer_options.h"
#include "theme/color_roles.h"
#include "widgets/composer/composer_pill.h"

class ModelPresence;
class SelectorMenuPopup;
struct SelectorMenuEntryData;

// The composer's drop-down pill: it shows the current option and opens a popup list of
// the options, each with its icon, value and subtitle. In its model form it marks each
// model as active, downloaded or not downloaded (from the engine's list and the
// presence cache, never a folder walk) and locks the ones that cannot run.
class SelectorMenu : public ComposerPill
{
    Q_OBJECT
public:
    using ModelMap = QMap<QString, AvailableModelInfo>;

    // The entries and the current choice; the colours of the icons and subtitles and of
    // the outline; where the popup opens relative to the pill's top-left corner (a
    // negative y opens it upward, its bottom that far above the pill); the model form's
    // engine list, open callback and status marks. The presence cache of `services`
    // answers "on disk".
    SelectorMenu(QList<MenuOption> options, QString value, ColorRole textColor, ColorRole borderColor,
                 QPoint menuOffset, std::function<void(const QString &)> onSelected,
                 std::optional<ModelMap> availableModels = std::nullopt, std::function<void()> onOpened = {},
                 bool showDownloadStatus = false, const StudioServices &services = StudioServices::current(),
                 QWidget *parent = nullptr);
    ~SelectorMenu() override;

    // Called with the value of the chosen entry (enabled entries only).
    std::function<void(const QString &)> onSelected;
    // Called each time the popup opens.
    std::function<void()> onOpened;

    // The owner's updates; each redraws the pill when something differs.
    void setOptions(const QList<MenuOption> &options);
    void setValue(const QString &value);
    void setAvailableModels(const std::optional<ModelMap> &availableModels);
    // The words a screen reader says before the current value ("Model").
    void setAccessibleLabel(const QString &label);

    const QList<MenuOption> &options() const { return m_options; }
    const QString &value() const { return m_value; }
    bool showDownloadStatus() const { return m_showDownloadStatus; }
    ColorRole textColor() const { return m_textColor; }
    // The option the pill shows: the first whose value matches, else the first one,
    // else an empty placeholder.
    MenuOption currentOption() const;

    // The availability rule: mock mode, the engine's list (under the name or its
    // repository id, downloaded or active), or the model's files on disk.
    bool _isOptionDownloaded(const QString &name) const;
    // "MOCK", "ACTIVE", "READY" or "NOT DOWNLOADED", with the role it is drawn in.
    struct StatusBadge
    {
        QString text;
        QString icon;
        ColorRole role;
    };
    StatusBadge _buildStatusBadge(const QString &name) const;

    // Opens the popup (as a click does); the open one, or null.
    void openMenu();
    SelectorMenuPopup *popup() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    SelectorMenuPopup *ensurePopup();
    QList<SelectorMenuEntryData> entryData() const;

    QList<MenuOption> m_options;
    QString m_value;
    ColorRole m_textColor;
    ColorRole m_borderColor;
    QPoint m_menuOffset;
    std::optional<ModelMap> m_availableModels;
    bool m_showDownloadStatus = false;
    QPointer<ModelPresence> m_presence;
    QString m_accessibleLabel;
    QPointer<SelectorMenuPopup> m_popup;
};
