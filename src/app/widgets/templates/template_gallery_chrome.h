#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The parts of a template gallery page around its grid: the search field, the chip
// strip, the header row and the empty result.

// A search field with a search icon at its start and, while the trimmed text is not
// empty, a clear button at its end.
class TemplateSearchField : public QFrame
{
    Q_OBJECT
public:
    TemplateSearchField(const QString &hint, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    // The text without leading and trailing white space.
    QString query() const;

    // Called with query() after every change of the text.
    std::function<void(const QString &query)> onQueryChanged;

private:
    QLineEdit *m_edit = nullptr;
    QToolButton *m_clear = nullptr;
};

// One chip per label in a row that scrolls sideways; the selected one is filled.
class TemplateChipStrip : public QFrame
{
    Q_OBJECT
public:
    TemplateChipStrip(const QStringList &labels, const QString &selected, QWidget *parent = nullptr);

    void setSelected(const QString &label);
    QString selected() const { return m_selected; }
    QPushButton *chip(const QString &label) const;

    // Called with the label of every chip pressed (also the selected one).
    std::function<void(const QString &label)> onChipPressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QScrollArea *m_scroll = nullptr;
    QStringList m_labels;
    QString m_selected;
    QList<QPushButton *> m_chips;
};

// The header row: an icon on the accent gradient, the title with its "PRODUCTION READY"
// badge, the subtitle, and the buttons at the row's end (added by the page).
class TemplateGalleryHeader : public QFrame
{
    Q_OBJECT
public:
    TemplateGalleryHeader(const QString &icon, const QString &title, const QString &subtitle,
                          QWidget *parent = nullptr);

    // An outlined or filled button with an icon, added at the row's end.
    QPushButton *addButton(const QString &icon, const QString &text, bool filled);

private:
    QBoxLayout *m_buttons = nullptr;
};

// The centred result of a search that lists nothing.
class TemplateEmptyResult : public QFrame
{
    Q_OBJECT
public:
    explicit TemplateEmptyResult(QWidget *parent = nullptr);
    void setQuery(const QString &query);
    QString message() const;

private:
    QLabel *m_message = nullptr;
};

// "<steps> steps • CFG <cfg>", cfg in its shortest form with at least one decimal.
QString templateSettingsText(int steps, double cfg);
