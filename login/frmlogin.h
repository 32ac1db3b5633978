/*
 * Declares a bare QWidget subclass; without a parent it is a top-level window.
 */
#pragma once

#include <QWidget>

namespace varnel {

class frmLogin : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
};

} // namespace varnel
