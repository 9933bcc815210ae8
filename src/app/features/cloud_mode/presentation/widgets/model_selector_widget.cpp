/*
 * Draws the model catalogue as a filtered checklist and turns taps and ticks into proposed
 * selections, while the selection itself changes only through setInputs(). The search text and the
 * mode chip live in the widget, and a change of either runs rebuild(), which filters the models
 * and reuses the rows that still fit. A row reports to tapRow() or tick(); both edit a copy of
 * m_selected and pass it to hand(), which calls the owner on a later turn of the event loop. Rows
 * and count follow once the owner answers with setInputs().
 */
#include "features/cloud_mode/presentation/widgets/model_selector_widget.h"

#include <QCheckBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "widgets/feed/feed_flow_layout.h"
#include "theme/color_roles.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/state_paint.h"

using namespace CloudViewKit;

namespace {

// The comparison ignores case, so "Image" and "image" share a tone. A mode not listed here still
// gets a tag, in the muted tone.
QString modeTone(const QString &mode)
{
    const QString m = mode.toLower();
    if (m == QLatin1String("image"))
        return QStringLiteral("cyan");
    if (m == QLatin1String("video"))
        return QStringLiteral("info");
    if (m == QLatin1String("motion"))
        return QStringLiteral("purple");
    if (m == QLatin1String("voice"))
        return QStringLiteral("warning");
    if (m == QLatin1String("vton"))
        return QStringLiteral("pink");
    if (m == QLatin1String("enhancer"))
        return QStringLiteral("success");
    return QStringLiteral("muted");
}

} // namespace

// A row starts unselected whatever the selection holds; rebuild() calls setSelected() right after
// making it. The texts are set only here, so a model with changed fields needs a new row.
ModelSelectorRow::ModelSelectorRow(const CloudModel &model, std::function<void()> onTap,
                                   std::function<void(bool)> onTick, QWidget *parent)
    : QWidget(parent), m_model(model), m_onTap(std::move(onTap)), m_highlight(new AnimatedValue(this, changeMs))
{
    setObjectName(QStringLiteral("model_") + model.modelId);
    // A QWidget subclass draws a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "cloud-model-row");
    setProperty("selected", false);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(8, 8, 10, 8);
    m_box = new QCheckBox;
    m_box->setAccessibleName(model.displayName);
    // `toggled` fires for changes made in code as well as by the user, which is why setSelected()
    // blocks the box's signals.
    connect(m_box, &QCheckBox::toggled, this, [onTick = std::move(onTick)](bool on) {
        if (onTick)
            onTick(on);
    });
    line->addWidget(m_box);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto *first = new QHBoxLayout;
    // The stretch gives the spare width to the name, so the mode tag keeps its own size at the
    // right.
    first->addWidget(cutText(model.displayName, QStringLiteral("title"), {}, TextRole::bodyBold), 1);
    first->addWidget(
        text(model.mode.toUpper(), QStringLiteral("cloud-tag"), modeTone(model.mode), TextRole::smallStrong));
    middle->addLayout(first);
    middle->addWidget(cutText(model.hfRepoId, QStringLiteral("muted"), {}, TextRole::note));
    line->addLayout(middle, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The tone turns at 24: a model needing 23 gets "info", one needing 24 gets "purple".
    right->addWidget(text(CloudScreenTexts::vramText(model.requiredVramGB), QStringLiteral("cloud-tag"),
                          model.requiredVramGB >= 24 ? QStringLiteral("purple") : QStringLiteral("info"),
                          TextRole::smallStrong),
                     0, Qt::AlignRight);
    right->addWidget(text(CloudScreenTexts::diskText(model.sizeGB), QStringLiteral("muted"), {}, TextRole::note), 0,
                     Qt::AlignRight);
    line->addLayout(right);
}

// The checkbox is brought in line before the early return because it can differ from m_selected: a
// user's click flips the box at once, while m_selected waits for the owner. If the only selected
// model is unticked and the owner answers with the same list, this call puts the tick back
// although m_selected was true throughout.
void ModelSelectorRow::setSelected(bool selected)
{
    {
        // Without the blocker, setChecked() would report through onTick and hand the owner another
        // selection for a change that came from the owner.
        const QSignalBlocker quiet(m_box);
        m_box->setChecked(selected);
    }
    // An unchanged state leaves a running highlight animation alone.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setProperty("selected", selected);
    m_highlight->animateTo(selected ? 1.0 : 0.0);
}

void ModelSelectorRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fill, outline colour and outline width all follow t, so they move together. Halfway, at t =
    // 0.5, the tint is 0.05, the outline is midway between divider and blue, and its width is 1.5.
    const qreal t = m_highlight->value();
    const QColor blue = themeColor(ColorRole::info);
    StatePaint::box(painter, QRectF(rect()), ThemeShape::cardRadius, StatePaint::faded(blue, 0.10 * t),
                    StatePaint::crossFade(themeColor(ColorRole::divider), blue, t), 1.0 + t);
}

void ModelSelectorRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still lie inside the row, so pressing and then dragging off it cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

ModelSelectorWidget::ModelSelectorWidget(QList<CloudModel> models, QStringList selectedModelIds,
                                         SelectionCallback onSelectionChanged, bool isDark, QWidget *parent)
    : QWidget(parent), m_models(std::move(models)), m_selected(std::move(selectedModelIds)),
      m_onSelectionChanged(std::move(onSelectionChanged))
{
    Q_UNUSED(isDark) // the application theme draws it
    styleAsCard(this, QStringLiteral("modelSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    QHBoxLayout *header = cardHeader(this, QStringLiteral("hub"), QStringLiteral("danger"),
                                     QStringLiteral("AI Model Catalog"));
    m_count = text({}, QStringLiteral("cloud-tag"), QStringLiteral("accent"), TextRole::noteStrong);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    header->addWidget(m_count);
    column->addLayout(header);

    m_searchField = searchField(QStringLiteral("modelSearch"),
                                QStringLiteral("Search models (FLUX, Qwen, Wan, SDXL)..."),
                                QStringLiteral("Search models"));
    // Each edit of the text filters at once; rows that stay listed are reused, so typing does not
    // remake the whole list.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_search = value;
        rebuild();
    });
    column->addWidget(m_searchField);

    // The kinds wrap onto a second run where the card is narrow: in a strip that scrolled
    // across, the last chips stood cut at its edge.
    auto *chips = new QWidget;
    auto *chipRow = new FeedFlowLayout(Qt::AlignLeft, 6, 6, chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const QString &word : CloudScreenTexts::modeWords()) {
        // The object name is also the key by which rebuild() finds the active chip, so "mode_"
        // must be spelled the same in both places.
        auto *chip = button(word.toUpper(), QStringLiteral("cloud-mode-chip"), QStringLiteral("mode_") + word);
        connect(chip, &QPushButton::clicked, this, [this, word] {
            m_mode = word;
            rebuild();
        });
        chipRow->addWidget(chip);
        m_chips.push_back(chip);
    }
    column->addWidget(chips);

    auto *divider = new QFrame;
    divider->setProperty("role", "divider");
    column->addWidget(divider);

    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 4, 0);
    m_list->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("modelList"));
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);
    // Comes last because rebuild() uses m_count, m_chips and m_list.
    rebuild();
}

// Does not call the selection callback, so the owner can answer a callback with it without
// starting a loop.
void ModelSelectorWidget::setInputs(QList<CloudModel> models, QStringList selectedModelIds)
{
    m_models = std::move(models);
    m_selected = std::move(selectedModelIds);
    rebuild();
}

void ModelSelectorWidget::rebuild()
{
    // Counts every selected id, listed or not: with 3 selected and a search that shows one of
    // them, it still reads "3 Selected".
    m_count->setText(QString::number(m_selected.size()) + QStringLiteral(" Selected"));
    for (QPushButton *chip : m_chips)
        restyle(chip, "active", chip->objectName() == QStringLiteral("mode_") + m_mode);

    const auto visible = CloudScreenTexts::visibleModels(m_models, m_mode, m_search);
    // The same models listed: only the rows' ticks change, and the list keeps its layout.
    QList<ModelSelectorRow *> shown;
    // The closing stretch and the "no models" label are skipped, since the cast gives null for
    // both.
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto *row = qobject_cast<ModelSelectorRow *>(m_list->itemAt(i)->widget()))
            shown.push_back(row);
    }
    // An empty result must take the long way: two empty lists compare equal, and the message below
    // would not appear. The sizes are compared first because std::equal reads as many models as
    // there are rows.
    const bool same = !visible.isEmpty() && shown.size() == visible.size()
                      && std::equal(
                          shown.cbegin(), shown.cend(), visible.cbegin(),
                          [](const ModelSelectorRow *row, const CloudModel &model) { return row->model() == model; });
    if (same) {
        for (ModelSelectorRow *row : shown)
            row->setSelected(m_selected.contains(row->model().modelId));
        return;
    }
    // Rows whose model is still listed unchanged stay, the others go.
    QHash<QString, ModelSelectorRow *> kept;
    // takeAt() gives up the layout item but not its widget, so each is dealt with separately: rows
    // are set aside in `kept`, other widgets are deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (auto *row = qobject_cast<ModelSelectorRow *>(item->widget())) {
            // If two rows share an id, the earlier one is deleted here; the insert would otherwise
            // drop its pointer and leave the widget on the list's host. For a new id value() gives
            // null, and deleting null does nothing.
            delete kept.value(row->model().modelId);
            kept.insert(row->model().modelId, row);
        } else {
            delete item->widget();
        }
        delete item;
    }
    if (visible.isEmpty()) {
        auto *empty = text(QStringLiteral("No models match your search."), QStringLiteral("muted"));
        empty->setObjectName(QStringLiteral("noModels"));
        empty->setAlignment(Qt::AlignCenter);
        m_list->addWidget(empty);
    }
    for (const CloudModel &model : visible) {
        // take() removes the row from the hash, so what remains after the loop is exactly the rows
        // no longer listed.
        ModelSelectorRow *row = kept.take(model.modelId);
        // The same id with other details, such as a new size, needs a new row.
        if (row && !(row->model() == model)) {
            delete row;
            row = nullptr;
        }
        // The callbacks hold their own copy of the model because `visible` ends with this call.
        // The row gets its parent when addWidget() puts it in the list.
        if (!row)
            row = new ModelSelectorRow(
                model, [this, model] { tapRow(model); }, [this, model](bool on) { tick(model, on); });
        row->setSelected(m_selected.contains(model.modelId));
        m_list->addWidget(row);
    }
    qDeleteAll(kept);
    // Keeps a short list at the top. The loop above removed the previous stretch with the rows, so
    // it is added anew.
    m_list->addStretch(1);
    // The rows kept move to their new places now: a paint before the layout's own turn
    // would show them where they stood, with gaps where rows went. Hidden, the rows are
    // laid out (and polished) as the list shows, or as it is readied.
    if (isVisible())
        m_list->activate();
}

void ModelSelectorWidget::hand(const QStringList &next)
{
    // After the row's own event: the answer rebuilds the list, row included.
    QTimer::singleShot(0, this, [this, next] {
        if (m_onSelectionChanged)
            m_onSelectionChanged(next);
    });
}

// Toggles the model, adding at the end so the order of the others holds. With A and B selected, a
// tap on C hands over A, B, C and a tap on A hands over B. Tapping the only selected model shows
// the notice and hands nothing over.
void ModelSelectorWidget::tapRow(const CloudModel &model)
{
    QStringList next = m_selected;
    if (!next.contains(model.modelId)) {
        next.push_back(model.modelId);
    } else if (next.size() >= 2) {
        next.removeAll(model.modelId);
    } else {
        BottomNotice::show(this, QStringLiteral("At least one model must remain selected."));
        return;
    }
    hand(next);
}

// Sets the state the checkbox shows rather than toggling it. The list is handed over even when
// unchanged: unticking the only selected model has already cleared its box, and the owner's answer
// is what lets rebuild() tick it again.
void ModelSelectorWidget::tick(const CloudModel &model, bool ticked)
{
    QStringList next = m_selected;
    if (ticked && !next.contains(model.modelId))
        next.push_back(model.modelId);
    else if (!ticked && next.size() > 1)
        next.removeAll(model.modelId);
    hand(next);
}
