/*
 * Keeps windows inside the screen's available area, by event filters that are children of the
 * window they watch. ScreenFit moves the controls of a fixed-size window into a scroll area and
 * back as the room changes, MessageFit puts a message box's long text into one, and ResizableFit
 * shrinks and moves a window when it is shown. They share the frame and placing helpers, and the
 * common object name "screenFit" keeps a window from getting a second filter.
 */
#include "fit_to_screen.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace varnel {

namespace {
const QString kAreaName = QStringLiteral("screenFitArea");
const QString kFormName = QStringLiteral("screenFitForm");

// Until the window manager has framed the window (X11) its frame is unknown; a title bar and
// borders this large are assumed meanwhile, so a window near the limit rather scrolls than
// loses its bottom under a panel.
const QMargins kAssumedFrame(8, 32, 8, 8);

// Margins that are all zero count as not yet known, as does a window without a native handle.
QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    return frame.isNull() ? kAssumedFrame : frame;
}

// The window with its frame.
QSize OuterSize(const QWidget* window, const QMargins& frame) {
    return QSize(window->width() + frame.left() + frame.right(),
                 window->height() + frame.top() + frame.bottom());
}

// The window's frame centred on the available area.
void Centre(QWidget* window, const QRect& available, const QMargins& frame) {
    const QSize outer = OuterSize(window, frame);
    // A frame 1000 wide on an area 1920 wide starts 460 from its left edge. One larger than the
    // area starts at its left or top edge, so the title bar stays in reach.
    window->move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
                 available.y() + std::max(0, (available.height() - outer.height()) / 2));
}

// The whole frame within the available area: only as far as it needs to move.
void MoveWithin(QWidget* window, const QRect& available, const QMargins& frame) {
    const QSize outer = OuterSize(window, frame);
    QPoint at = window->pos();
    // QRect's right() is the last pixel inside, hence the + 1: for an area from 0 to 1919 and a
    // frame 1000 wide, x may be 0 to 920. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp does not allow, when the frame is wider than the area.
    at.setX(std::clamp(at.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (at != window->pos())
        window->move(at);
}

class ScreenFit : public QObject {
public:
    // The maximum size at this moment is taken as the design's size, so the window must have its
    // fixed size before FitToScreen is called. Later fits change the window's own limits but not
    // design_.
    explicit ScreenFit(QWidget* window)
        : QObject(window), window_(window), design_(window->maximumSize()) {
        setObjectName(QStringLiteral("screenFit"));
        window->installEventFilter(this);
        // Tab into a control outside the visible part brings it into view (so does a click).
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            QScrollArea* area = ScreenFitArea(window_);
            // The signal comes for focus changes in the whole program, so controls outside this
            // window's form are passed over.
            if (area && now && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now, 0, 0);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        switch (event->type()) {
        // The native window exists by now, so its screen signal can be connected.
        case QEvent::Show:
            WatchScreen();
            Fit(true);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The window manager's frame is known now: fit again with it.
            if (window_->isVisible() && FrameMargins() != usedFrame_)
                Fit(true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QMargins FrameMargins() const { return FrameOf(window_); }

    void WatchScreen() {
        QWindow* handle = window_->windowHandle();
        // A window shown again keeps its one connection; a newly made native window gets its own.
        if (!handle || handle == watchedHandle_)
            return;
        watchedHandle_ = handle;
        // The user may be dragging the window from one screen to the other, so it is sized anew
        // but not moved.
        connect(handle, &QWindow::screenChanged, this, [this](QScreen*) {
            WatchScreenGeometry();
            Fit(false);
        });
        WatchScreenGeometry();
    }

    void WatchScreenGeometry() {
        // Without this a change on the screen the window has left would still fit it again.
        for (const QMetaObject::Connection& connection : screenConnections_)
            disconnect(connection);
        screenConnections_.clear();
        QScreen* screen = window_->screen();
        if (!screen)
            return;
        // A hidden window is sized but not placed; its next Show places it.
        screenConnections_ << connect(screen, &QScreen::availableGeometryChanged, this,
                                      [this] { Fit(window_->isVisible()); });
    }

    void Fit(bool place) {
        QScreen* screen = window_->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QMargins frame = FrameMargins();
        // Stored before anything is resized: the Resize and Move events that follow come back
        // through eventFilter, which would fit again while the margins differ.
        usedFrame_ = frame;
        const QSize room(available.width() - frame.left() - frame.right(),
                         available.height() - frame.top() - frame.bottom());
        // With an available area of 1280 by 720 and the assumed frame the room is 1264 by 680. A
        // design of 1000 by 700 is too tall for it and is wrapped.
        if (design_.width() <= room.width() && design_.height() <= room.height())
            Unwrap();
        else
            Wrap(room);
        if (place)
            Place(available, frame);
    }

    // Moves the window's controls onto a form of the design's size inside a scroll area.
    void Wrap(const QSize& room) {
        QScrollArea* area = ScreenFitArea(window_);
        // A window already wrapped keeps its area and form; its size alone is worked out again
        // below.
        if (!area) {
            // Reparenting takes the focus from a control, so it is noted here and given back after
            // the move.
            QWidget* focused = window_->focusWidget();
            area = new QScrollArea(window_);
            area->setObjectName(kAreaName);
            area->setFrameShape(QFrame::NoFrame);
            area->setFocusPolicy(Qt::NoFocus);
            // The form keeps the design's size however small the area gets, and the scroll bars
            // cover the difference.
            area->setWidgetResizable(false);
            auto* form = new QWidget();
            form->setObjectName(kFormName);
            form->setFixedSize(design_);
            area->setWidget(form);
            // The area is a child of the window by now and must be skipped, or it would be moved
            // into its own form.
            Move(window_, form, area);
            // A child added to a window that is already visible stays hidden until it is shown.
            area->show();
            if (focused)
                focused->setFocus();
        }
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        // Each scroll bar takes room from the other direction and may make the second one needed.
        // With a bar of 16, a design of 1000 by 700 in a room of 1264 by 680 needs the vertical
        // bar alone, and the window becomes 1016 by 680. In a room 1010 wide, 1016 no longer fits,
        // so both bars appear and the width is 1010.
        bool across = design_.width() > room.width();
        bool down = design_.height() > room.height();
        if (down && design_.width() + bar > room.width())
            across = true;
        if (across && design_.height() + bar > room.height())
            down = true;
        const QSize size(std::min(design_.width() + (down ? bar : 0), room.width()),
                         std::min(design_.height() + (across ? bar : 0), room.height()));
        window_->setFixedSize(size);
        area->setGeometry(QRect(QPoint(0, 0), size));
    }

    // Puts the controls back onto the window itself, at the design's size.
    void Unwrap() {
        QScrollArea* area = ScreenFitArea(window_);
        if (area) {
            QWidget* focused = window_->focusWidget();
            // The controls must be out before the area is deleted, since it destroys its form and
            // whatever is still on it.
            Move(area->widget(), window_, nullptr);
            delete area;
            if (focused)
                focused->setFocus();
        }
        window_->setFixedSize(design_);
    }

    // Reparents every control of one widget to another, keeping places, visibility and order
    // (the focus order stays, since both are in the same window).
    static void Move(QWidget* from, QWidget* to, const QWidget* skip) {
        // A copy, since setParent changes the widget's own list during the loop.
        const QObjectList children = from->children();
        for (QObject* child : children) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Child dialogs stay with the window, as do children that are not widgets, such as
            // this filter.
            if (!widget || widget == skip || widget->isWindow())
                continue;
            const QRect place = widget->geometry();
            // isHidden() tells whether the control itself was hidden. isVisible() would be false
            // for every control of a window not yet shown, and they would all stay hidden.
            const bool hidden = widget->isHidden();
            // setParent hides the widget and moves it to the new parent's corner, so place and
            // visibility are set again after it.
            widget->setParent(to);
            widget->setGeometry(place);
            widget->setVisible(!hidden);
        }
    }

    // The whole frame within the available area: centred when nothing placed the window,
    // otherwise moved only as far as it needs.
    void Place(const QRect& available, const QMargins& frame) {
        // move() sets WA_Moved, so once the window has been centred, later fits keep the place the
        // user gave it as far as it fits.
        if (!window_->testAttribute(Qt::WA_Moved))
            Centre(window_, available, frame);
        MoveWithin(window_, available, frame);
    }

    QWidget* window_;
    const QSize design_;
    QMargins usedFrame_;
    // Becomes null when the native window is destroyed, so a new one at the same address is not
    // taken for it.
    QPointer<QWindow> watchedHandle_;
    QList<QMetaObject::Connection> screenConnections_;
};
const QString kMessageAreaName = QStringLiteral("screenFitText");

// A message box sizes itself to its whole text when it is shown; a text taller than the screen
// then goes into a scroll area of the height left beside the buttons.
class MessageFit : public QObject {
public:
    explicit MessageFit(QMessageBox* box) : QObject(box), box_(box) {
        setObjectName(QStringLiteral("screenFit"));
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && !fitting_ && box_->isVisible() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            // Fit resizes the box, which sends Resize again; the flag keeps that from starting a
            // second fit inside the first.
            fitting_ = true;
            Fit();
            fitting_ = false;
        }
        return false;
    }

private:
    void Fit() {
        QScreen* screen = box_->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QMargins frame = FrameOf(box_);
        const int room = available.height() - frame.top() - frame.bottom();
        // For a box 900 high and a room of 680 the excess is 220. A text 800 high then gets an
        // area of 580, and the box becomes 680 high.
        const int excess = box_->height() - room;
        QScrollArea* area = MessageFitArea(box_);
        if (excess > 0 || area) {
            // Qt's own name for the text label. The search goes through all levels, so the label
            // is still found inside the scroll area. Without the label or a grid layout the box is
            // left as it is.
            auto* label = box_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            auto* grid = qobject_cast<QGridLayout*>(box_->layout());
            if (!label || !grid)
                return;
            if (!area) {
                int row = 0, column = 0, rows = 0, columns = 0;
                const int index = grid->indexOf(label);
                if (index < 0)
                    return;
                // The cell is read before the label leaves the grid, so the area can take the same
                // place.
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                // Noted before setWidget, after which the area decides the label's size.
                const QSize whole = label->size();
                grid->removeWidget(label);
                area = new QScrollArea(box_);
                area->setObjectName(kMessageAreaName);
                area->setFrameShape(QFrame::NoFrame);
                area->setWidgetResizable(true);
                area->setFocusPolicy(Qt::NoFocus);
                area->setWidget(label);
                const int bar =
                    area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
                // The bar's width is added so that it does not narrow the text, which might then
                // wrap into more lines.
                area->setFixedSize(whole.width() + bar, std::max(whole.height() - excess, 1));
                grid->addWidget(area, row, column, rows, columns);
            } else if (excess != 0) {
                area->setFixedHeight(std::max(area->height() - excess, 1));
            }
            // Lays out the grid with the area in it before its size hint is used for the box.
            grid->activate();
            box_->setFixedSize(std::min(grid->totalSizeHint().width(), available.width()),
                               std::min(box_->height() - std::max(excess, 0), room));
        }
        // Centred on the available area where any part of it would lie outside.
        if (!available.contains(QRect(box_->pos(), OuterSize(box_, frame))))
            Centre(box_, available, frame);
    }

    QMessageBox* box_;
    bool fitting_ = false;
};
class ResizableFit : public QObject {
public:
    explicit ResizableFit(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("screenFit"));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Show)
            return false;
        QScreen* screen = window_->screen();
        if (!screen)
            return false;
        const QRect available = screen->availableGeometry();
        const QMargins frame = FrameOf(window_);
        const QSize room(available.width() - frame.left() - frame.right(),
                         available.height() - frame.top() - frame.bottom());
        // The minimum size is applied last and wins over the room: 1400 by 900 in a room of 1264
        // by 680 with a minimum of 800 by 700 becomes 1264 by 700.
        const QSize size = window_->size().boundedTo(room).expandedTo(window_->minimumSize());
        if (size != window_->size())
            window_->resize(size);
        // Placed after the resize, since MoveWithin reckons with the window's present size.
        MoveWithin(window_, available, frame);
        return false;
    }

private:
    QWidget* window_;
};
} // namespace

void FitResizableToScreen(QWidget* window) {
    // Direct children only, so the filter of a child dialog is not taken for this window's own.
    if (!window->findChild<QObject*>(QStringLiteral("screenFit"), Qt::FindDirectChildrenOnly))
        new ResizableFit(window);
}

// Chosen by the pointer's declared type: a message box passed as a QWidget pointer gets a
// ScreenFit instead.
void FitToScreen(QMessageBox* box) {
    if (!box->findChild<QObject*>(QStringLiteral("screenFit"), Qt::FindDirectChildrenOnly))
        new MessageFit(box);
}

// Null until a text has been too tall for the screen.
QScrollArea* MessageFitArea(const QMessageBox* box) {
    return box->findChild<QScrollArea*>(kMessageAreaName, Qt::FindDirectChildrenOnly);
}

void FitToScreen(QWidget* window) {
    if (!window->findChild<QObject*>(QStringLiteral("screenFit"), Qt::FindDirectChildrenOnly))
        new ScreenFit(window);
}

// Null while the controls are on the window itself; Wrap and Unwrap tell the two states apart by
// this alone.
QScrollArea* ScreenFitArea(const QWidget* window) {
    return window->findChild<QScrollArea*>(kAreaName, Qt::FindDirectChildrenOnly);
}

} // namespace varnel
