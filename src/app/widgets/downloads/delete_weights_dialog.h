#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

// "Delete Model Weights?": confirms the deletion of a model's local files.
class DeleteWeightsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeleteWeightsDialog(const QString &displayName, QWidget *parent = nullptr);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
};
