#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "features/cloud_mode/data/models/cloud_model.h"

class AnimatedValue;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One model's row of the selector: its checkbox, name and mode, repository, VRAM and disk.
// A tap outside the checkbox reports to `onTap`, every change of the checkbox to `onTick`.
// It paints its outline and tint itself: selected, a blue outline 2 wide and a blue tint;
// otherwise the divider colour 1 wide and no fill; a change moves over changeMs.
class ModelSelectorRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int changeMs = 150;

    ModelSelectorRow(const CloudModel &model, std::function<void()> onTap, std::function<void(bool)> onTick,
                     QWidget *parent = nullptr);

    const CloudModel &model() const { return m_model; }
    bool isSelected() const { return m_selected; }
    // Ticks the checkbox (without reporting it) and moves the look to the new state.
    void setSelected(bool selected);
    QCheckBox *checkBox() const { return m_box; }
    // 0 not selected, 1 selected.
    AnimatedValue *highlight() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CloudModel m_model;
    std::function<void()> m_onTap;
    bool m_selected = false;
    QCheckBox *m_box = nullptr;
    AnimatedValue *m_highlight = nullptr;
};

// The "AI Models" column of the cloud GPU page: a searchable checklist of the cloud
// catalogue filtered by mode. It owns no selection: it draws the ids it is given and
// hands every change back as a new, order-keeping list. A row stays while its model is
// listed unchanged, so a new selection moves its look from where it is.
class ModelSelectorWidget : public QWidget
{
    Q_OBJECT
public:
    using SelectionCallback = std::function<void(const QStringList &)>;

    ModelSelectorWidget(QList<CloudModel> models, QStringList selectedModelIds, SelectionCallback onSelectionChanged,
                        bool isDark, QWidget *parent = nullptr);

    // New inputs from the page; the mode chip and the search text stay.
    void setInputs(QList<CloudModel> models, QStringList selectedModelIds);
    QString selectedMode() const { return m_mode; }

private:
    void rebuild();
    void tapRow(const CloudModel &model);
    void tick(const CloudModel &model, bool ticked);
    void hand(const QStringList &next);

    QList<CloudModel> m_models;
    QStringList m_selected;
    SelectionCallback m_onSelectionChanged;
    QString m_mode = QStringLiteral("all");
    QString m_search;
    QLabel *m_count = nullptr;
    QLineEdit *m_searchField = nullptr;
    QList<QPushButton *> m_chips;
    QVBoxLayout *m_list = nullptr;
};
