// The side panel's section header.
#include "widgets/sidebar/sidebar_section_header.h"

#include <QLabel>

#include "theme/typography.h"

QLabel *sidebarSectionHeader(const QString &label, QWidget *parent)
{
    auto *header = new QLabel(label.toUpper(), parent);
    header->setObjectName(QStringLiteral("sidebarSectionHeader"));
    header->setTextFormat(Qt::PlainText);
    QFont font = Typography::font(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(font);
    header->setAccessibleName(label);
    return header;
}
