/*
 * Forwards each list call straight to the wrapped QComboBox and keeps no copy of items or
 * position, so the box must outlive the adapter and be non-null.
 */
#include "platform/controls/IComboList.h"
#include <QComboBox>

namespace korva::platform {

void QComboBoxList::clear() {
    m_box->clear();
}
void QComboBoxList::addItem(const QString& text) {
    m_box->addItem(text);
}
int QComboBoxList::count() const {
    return m_box->count();
}
QString QComboBoxList::itemText(int index) const {
    return m_box->itemText(index);
}
int QComboBoxList::currentIndex() const {
    return m_box->currentIndex();
}
void QComboBoxList::setCurrentIndex(int index) {
    m_box->setCurrentIndex(index);
}

} // namespace korva::platform
