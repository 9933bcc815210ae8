// The composer's drop-down pill and its availability marks.
#include "widgets/composer/selector_menu.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "services/workspace/model_presence.h"
#include "services/workspace/model_repo_ids.h"
#include "widgets/composer/selector_menu_popup.h"

namespace {

// Runs the drop-down pill: it keeps the options and the current value, works out how available
// each model is, and opens the popup list. The setters store a new value and call refresh(), which
// redraws the pill's icon, label, border, dot and accessible name. The popup is not touched by
// refresh(); its rows are computed afresh by entryData() at each opening. Availability comes from
// the engine's list and the presence cache, and the same rule decides both the pill's marks and
// which rows are locked. One popup is created on demand and reused for the life of the pill.
const QString mockModel = QStringLiteral("Offline Mock Mode");

// Returns null both when there is no list at all and when the key is missing. The pointer leads
// into the caller's map, so it must not be kept past a change of that map.
const AvailableModelInfo *entryUnder(const std::optional<SelectorMenu::ModelMap> &models, const QString &key)
{
    if (!models)
        return nullptr;
    const auto it = models->constFind(key);
    return it != models->constEnd() ? &it.value() : nullptr;
}

bool runs(const AvailableModelInfo *entry)
{
    return entry && (entry->isDownloaded || entry->isActive);
}

} // namespace

SelectorMenu::SelectorMenu(QList<MenuOption> options, QString value, ColorRole textColor, ColorRole borderColor,
                           QPoint menuOffset, std::function<void(const QString &)> onSelected,
                           std::optional<ModelMap> availableModels, std::function<void()> onOpened,
                           bool showDownloadStatus, const StudioServices &services, QWidget *parent)
    : ComposerPill(parent), onSelected(std::move(onSelected)), onOpened(std::move(onOpened)),
      m_options(std::move(options)), m_value(std::move(value)), m_textColor(textColor), m_borderColor(borderColor),
      m_menuOffset(menuOffset), m_availableModels(std::move(availableModels)), m_showDownloadStatus(showDownloadStatus),
      m_presence(services.modelPresence())
{
    setIconRole(textColor);
    setTrailingIcon(QStringLiteral("expand_more"));
    setToolTip(showDownloadStatus ? QStringLiteral("Choose model (downloaded only)") : QStringLiteral("Choose option"));
    connect(this, &QAbstractButton::clicked, this, &SelectorMenu::openMenu);
    // Without status marks nothing drawn depends on the files on disk, so the presence signals are
    // left unconnected.
    if (m_showDownloadStatus && m_presence) {
        // Files that arrive or go change the marks without a word from the owner.
        connect(m_presence, &ModelPresence::changed, this, &SelectorMenu::refresh);
        connect(m_presence, &ModelPresence::statusChanged, this, &SelectorMenu::refresh);
    }
    refresh();
}

SelectorMenu::~SelectorMenu() = default;

void SelectorMenu::setOptions(const QList<MenuOption> &options)
{
    // Owners may pass the same list again at no cost: an equal one returns before any redraw. The
    // setters for the value and the models do likewise.
    if (options == m_options)
        return;
    m_options = options;
    refresh();
}

void SelectorMenu::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    refresh();
}

void SelectorMenu::setAvailableModels(const std::optional<ModelMap> &availableModels)
{
    if (availableModels == m_availableModels)
        return;
    m_availableModels = availableModels;
    refresh();
}

void SelectorMenu::setAccessibleLabel(const QString &label)
{
    m_accessibleLabel = label;
    refresh();
}

MenuOption SelectorMenu::currentOption() const
{
    const auto it = std::find_if(m_options.cbegin(), m_options.cend(),
                                 [this](const MenuOption &option) { return option.value == m_value; });
    if (it != m_options.cend())
        return *it;
    if (!m_options.isEmpty())
        return m_options.first();
    return MenuOption{QString(), QString(), MaterialIcon{QStringLiteral("help_outline")}};
}

bool SelectorMenu::_isOptionDownloaded(const QString &name) const
{
    if (name == mockModel)
        return true;
    // An entry that is neither downloaded nor active does not settle the answer as "no"; the
    // search goes on with the repository id and then the files on disk.
    if (runs(entryUnder(m_availableModels, name)))
        return true;
    if (const std::optional<QString> repoId = modelRepoIdFor(name)) {
        if (runs(entryUnder(m_availableModels, *repoId)))
            return true;
        if (m_presence && m_presence->isDownloaded(*repoId))
            return true;
    }
    return m_presence && m_presence->isDownloaded(name);
}

SelectorMenu::StatusBadge SelectorMenu::_buildStatusBadge(const QString &name) const
{
    if (name == mockModel)
        return {QStringLiteral("MOCK"), QString(), ColorRole::warning};
    const AvailableModelInfo *entry = entryUnder(m_availableModels, name);
    // The repository id is tried only when the name has no entry at all. An inactive entry under
    // the name therefore ends the lookup, even if the one under the id is active.
    if (!entry) {
        if (const std::optional<QString> repoId = modelRepoIdFor(name))
            entry = entryUnder(m_availableModels, *repoId);
    }
    // Must come before the READY test, because an active model also counts as downloaded there and
    // would lose its ACTIVE mark.
    if (entry && entry->isActive)
        return {QStringLiteral("ACTIVE"), QStringLiteral("check_circle"), ColorRole::success};
    if (_isOptionDownloaded(name))
        return {QStringLiteral("READY"), QStringLiteral("download_done"), ColorRole::info};
    return {QStringLiteral("NOT DOWNLOADED"), QStringLiteral("lock"), ColorRole::danger};
}

void SelectorMenu::refresh()
{
    // The marks below follow the option actually shown, which can differ from m_value: if m_value
    // matches no option, the first option is shown and judged.
    const MenuOption current = currentOption();
    setLeadingIcon(current.icon.name);
    setLabel(current.value);
    if (m_showDownloadStatus) {
        const bool available = _isOptionDownloaded(current.value);
        setBorder(available ? m_borderColor : ColorRole::accent, available ? 1.0 : 0.6);
        // The dot looks the active flag up under the display name only.
        const AvailableModelInfo *entry = entryUnder(m_availableModels, current.value);
        // A model active only under its repository id gets the "Downloaded & ready" dot here,
        // while its badge in the list reads ACTIVE.
        if (entry && entry->isActive) {
            setDot(ColorRole::success, true);
            setDotToolTip(QStringLiteral("Active in GPU memory"));
        } else if (available) {
            setDot(ColorRole::info);
            setDotToolTip(QStringLiteral("Downloaded & ready"));
        } else {
            setDot(ColorRole::danger);
            setDotToolTip(QStringLiteral("Not downloaded"));
        }
    } else {
        setBorder(m_borderColor);
        setDot(std::nullopt);
    }
    // With the label "Model" and the value "X" this gives "Model: X"; without a label it is the
    // value alone. The popup copies this name when it shows.
    const QString name = m_accessibleLabel.isEmpty() ? current.value
                                                     : m_accessibleLabel + QStringLiteral(": ") + current.value;
    if (accessibleName() != name)
        setAccessibleName(name);
}

SelectorMenuPopup *SelectorMenu::popup() const
{
    // The popup object outlives its closing, so a hidden one is reported as null.
    return m_popup && m_popup->isVisible() ? m_popup.data() : nullptr;
}

void SelectorMenu::showEvent(QShowEvent *event)
{
    ComposerPill::showEvent(event);
    if (!m_showDownloadStatus || m_popup)
        return;
    // The model menu is opened often: its list is built and styled once, when the loop
    // is idle after the pill first shows, so that the first opening costs no more than
    // the next ones.
    QPointer<SelectorMenu> self(this);
    QTimer::singleShot(0, this, [self] {
        // Checked again because a click may have opened the menu between the show event and this
        // turn of the loop.
        if (!self || self->m_popup)
            return;
        SelectorMenuPopup *popup = self->ensurePopup();
        // These entries serve to build and style the rows; openMenu() sets them again, so data
        // that changes in between is not shown stale.
        popup->setEntries(self->entryData());
        popup->ensurePolished();
        for (SelectorMenuEntry *entry : popup->entries())
            entry->ensurePolished();
    });
}

SelectorMenuPopup *SelectorMenu::ensurePopup()
{
    if (!m_popup) {
        m_popup = new SelectorMenuPopup(m_textColor, m_borderColor, this);
        // Reads onSelected at the moment of the choice, so a callback the owner assigns later is
        // the one that is called.
        m_popup->onChosen = [this](const QString &chosen) {
            if (onSelected)
                onSelected(chosen);
        };
    }
    return m_popup;
}

QList<SelectorMenuEntryData> SelectorMenu::entryData() const
{
    QList<SelectorMenuEntryData> entries;
    entries.reserve(m_options.size());
    for (const MenuOption &option : m_options) {
        SelectorMenuEntryData entry;
        entry.option = option;
        entry.available = !m_showDownloadStatus || _isOptionDownloaded(option.value);
        // Compared with m_value and not with currentOption(), so a value outside the list leaves
        // all rows unmarked.
        entry.current = option.value == m_value;
        if (m_showDownloadStatus)
            entry.badge = _buildStatusBadge(option.value);
        entries.append(entry);
    }
    return entries;
}

void SelectorMenu::openMenu()
{
    // The owner's callback may delete this pill, so it is watched across the call. The callback
    // runs before the entries are built, which lets the model list it sets appear in this very
    // opening.
    QPointer<SelectorMenu> self(this);
    if (onOpened)
        onOpened();
    if (!self)
        return;
    ensurePopup()->setEntries(entryData());

    const QSize size = m_popup->sizeHint();
    QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // A negative y counts from the pill's top, any other from its bottom. With y = -8 and a popup
    // 200 high, the popup starts 208 above the pill's top and ends 8 above it; with y = 4 and a
    // pill 32 high, it starts 36 below the pill's top.
    if (m_menuOffset.y() < 0)
        topLeft += QPoint(m_menuOffset.x(), m_menuOffset.y() - size.height());
    else
        topLeft += QPoint(m_menuOffset.x(), height() + m_menuOffset.y());
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the popup on the screen. The inner max() holds the upper bound at or above the
        // lower one, as std::clamp requires; a popup wider than the screen then starts at its left
        // edge, and one that is too tall starts at the top in the same way.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    m_popup->move(topLeft);
    m_popup->show();
}
