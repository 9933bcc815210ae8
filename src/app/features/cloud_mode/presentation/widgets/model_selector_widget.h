#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "features/cloud_mode/data/models/cloud_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The "AI Models" column of the cloud GPU page: a searchable checklist of the cloud
// catalogue filtered by mode. It owns no selection: it draws the ids it is given and
// hands every change back as a new, order-keeping list.
class ModelSelectorWidget : public QWidget
{
    Q_OBJECT
public:
    using SelectionCallback = std::function<void(const QStringList &)>;

    ModelSelectorWidget(QList<CloudModel> models, QStringList selectedModelIds,
                        SelectionCallback onSelectionChanged, bool isDark, QWidget *parent = nullptr);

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
