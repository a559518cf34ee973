#include "ui/IPEdit.h"

#include "common/Assert.h"
#include "gui/Common.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>
#include <functional>
#include <memory>

namespace {

QString ClipboardText() {
    return QApplication::clipboard()->text().trimmed();
}

// The standard menu's Paste would insert at the caret; ours decides itself.
void ShowMenuWithOwnPaste(QLineEdit& Edit, QContextMenuEvent& Event,
                          const std::function<void()>& Paste) {
    const std::unique_ptr<QMenu> Menu(Edit.createStandardContextMenu());
    if (auto* PasteAction = Menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        QObject::disconnect(PasteAction, &QAction::triggered, nullptr, nullptr);
        QObject::connect(PasteAction, &QAction::triggered, &Edit, Paste);
    }
    Menu->exec(Event.globalPos());
}

// Four decimal parts of 0 to 255, nothing else: the loose classic reading
// would take "10.1" as an address, which the user never meant to paste.
bool ReadDottedQuad(const QString& Text, std::array<int, 4>& Octets) {
    const QStringList Parts = Text.split(QLatin1Char('.'));
    if (Parts.size() != 4)
        return false;
    for (int I = 0; I < 4; ++I) {
        bool Ok = false;
        Octets[I] = Parts[I].toInt(&Ok);
        if (!Ok || Parts[I].size() > 3 || !Parts[I].front().isDigit() || Octets[I] > 255)
            return false;
    }
    return true;
}

bool IsIPv6Character(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F') ||
           C == u':';
}

} // namespace

bool TIPEdit::CanFocus() const {
    return isEnabled() && isVisible();
}

// A line whose text, until the user types in it, is replaced by typing
// however the line is entered, so an address typed over a shown one is the
// typed one.
class TAddressLine : public QLineEdit {
public:
    explicit TAddressLine(QWidget* Parent) : QLineEdit(Parent) {
        connect(this, &QLineEdit::textEdited, this, [this] { FTyped = true; });
    }

    // Text the program put here, which the user has not typed in yet.
    void ShowText(const QString& Text) {
        setText(Text);
        FTyped = false;
    }
    void MarkTyped() { FTyped = true; }

protected:
    void focusInEvent(QFocusEvent* Event) override {
        QLineEdit::focusInEvent(Event);
        if (Event->reason() != Qt::MouseFocusReason)
            selectAll();
    }

    // The click places the caret only after the focus has arrived, so the
    // selection is made after the click: a shown 0 with the caret before it
    // would turn a typed 10 into 100.
    void mousePressEvent(QMouseEvent* Event) override {
        QLineEdit::mousePressEvent(Event);
        if (!FTyped && Event->button() == Qt::LeftButton)
            selectAll();
    }

private:
    bool FTyped = false;
};

// One octet. Keys that move between octets are handled here; Tab leaves the
// whole control, so only the first field is a tab stop.
class TOctetField final : public TAddressLine {
public:
    TOctetField(TIPv4Edit& Owner, int Index) : TAddressLine(&Owner), FOwner(Owner), FIndex(Index) {
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        setMaxLength(3);
        setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
        setFocusPolicy(Index == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        connect(this, &QLineEdit::textEdited, this, &TOctetField::Edited);
    }

protected:
    bool event(QEvent* Event) override {
        // Shift+Tab from a later field leaves the control as from the first.
        if (Event->type() == QEvent::KeyPress && FIndex > 0 &&
            static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backtab) {
            FOwner.FocusField(0, false);
            return focusNextPrevChild(false);
        }
        return QLineEdit::event(Event);
    }

    void keyPressEvent(QKeyEvent* Event) override {
        if (!MovedByKey(*Event))
            QLineEdit::keyPressEvent(Event);
    }

    void contextMenuEvent(QContextMenuEvent* Event) override {
        ShowMenuWithOwnPaste(*this, *Event, [this] { Paste(); });
    }

private:
    bool MovedByKey(const QKeyEvent& Event) {
        const bool AtStart = cursorPosition() == 0 && !hasSelectedText();
        const bool AtEnd = cursorPosition() == text().size() && !hasSelectedText();
        if (Event.matches(QKeySequence::Paste)) {
            Paste();
        } else if (Event.text() == u"." || Event.text() == u" ") {
            // A field not yet typed in (empty, or its old value still all
            // selected) ignores the separator, so that typing "192." after
            // the third digit has moved on does not skip a field.
            const bool Untouched = text().isEmpty() || selectedText() == text();
            if (!Untouched)
                FOwner.FocusField(FIndex + 1, false);
        } else if ((Event.key() == Qt::Key_Backspace || Event.key() == Qt::Key_Left) && AtStart) {
            FOwner.FocusField(FIndex - 1, true);
        } else if (Event.key() == Qt::Key_Right && AtEnd) {
            FOwner.FocusField(FIndex + 1, false);
        } else {
            return false;
        }
        return true;
    }

    // A whole address fills all four fields; digits go into this one;
    // anything else is refused.
    void Paste() {
        const QString Text = ClipboardText();
        if (FOwner.PasteAddress(Text))
            return;
        static const QRegularExpression Digits(QStringLiteral("^[0-9]+$"));
        if (Digits.match(Text).hasMatch())
            insert(Text);
        else
            QApplication::beep();
    }

    // Values above 255 become 255, and a full field moves on, as the
    // desktop's control does.
    void Edited(const QString& Text) {
        if (Text.toInt() > 255)
            setText(QStringLiteral("255"));
        if (text().size() == 3 && cursorPosition() == 3)
            FOwner.FocusField(FIndex + 1, false);
    }

    TIPv4Edit& FOwner;
    const int FIndex;
};

TIPv4Edit::TIPv4Edit(QWidget* Parent) : TIPEdit(Parent) {
    auto* Layout = new QHBoxLayout(this);
    const int Frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int Padding = ScaleForDpi(2);
    Layout->setContentsMargins(Frame + Padding, Frame, Frame + Padding, Frame);
    Layout->setSpacing(0);
    for (int I = 0; I < 4; ++I) {
        if (I > 0) {
            auto* Dot = new QLabel(QStringLiteral("."), this);
            Dot->setAlignment(Qt::AlignCenter);
            Layout->addWidget(Dot);
        }
        FFields[I] = new TOctetField(*this, I);
        FFields[I]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")) +
                                    ScaleForDpi(4));
        Layout->addWidget(FFields[I], 1);
        connect(FFields[I], &QLineEdit::textChanged, this, &TIPEdit::Changed);
    }
    setFocusProxy(FFields[0]);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    FHeight = QLineEdit().sizeHint().height();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TIPv4Edit::sizeHint() const {
    return {ScaleForDpi(150), FHeight};
}

void TIPv4Edit::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    QStyleOptionFrame Option;
    Option.initFrom(this);
    Option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, this);
    Option.midLineWidth = 0;
    Option.state |= QStyle::State_Sunken;
    if (Focused())
        Option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Option, &Painter, this);
}

QLineEdit* TIPv4Edit::Field(int Index) const {
    return FFields.at(Index);
}

uint32_t TIPv4Edit::Addr() const {
    uint32_t Value = 0;
    for (const TOctetField* Field : FFields)
        Value = (Value << 8) | static_cast<uint32_t>(Field->text().toInt() & 0xFF);
    return Value;
}

void TIPv4Edit::SetAddr(uint32_t Value) {
    for (int I = 0; I < 4; ++I)
        FFields[I]->ShowText(QString::number((Value >> (24 - 8 * I)) & 0xFF));
}

void TIPv4Edit::Clear() {
    for (TOctetField* Field : FFields)
        Field->ShowText({});
}

TIPAddr TIPv4Edit::EditAddr() const {
    return TIPAddr::FromIPv4(Swap32(Addr()));
}

void TIPv4Edit::SetEditAddr(const TIPAddr& Addr) {
    LB_ASSERT(Addr.Ver == atIPv4);
    SetAddr(Swap32(Addr.V4Addr));
}

bool TIPv4Edit::IsEmpty() const {
    return Addr() == 0;
}

bool TIPv4Edit::Focused() const {
    const QWidget* Focus = QApplication::focusWidget();
    return Focus && isAncestorOf(Focus);
}

void TIPv4Edit::FocusField(int Index, bool AtEnd) {
    if (Index < 0 || Index >= 4)
        return;
    TOctetField* Field = FFields[Index];
    Field->setFocus(Qt::OtherFocusReason);
    if (AtEnd)
        Field->setCursorPosition(Field->text().size());
    else
        Field->selectAll();
    update();
}

bool TIPv4Edit::PasteAddress(const QString& Text) {
    std::array<int, 4> Octets{};
    if (!ReadDottedQuad(Text, Octets))
        return false;
    for (int I = 0; I < 4; ++I) {
        FFields[I]->setText(QString::number(Octets[I]));
        FFields[I]->MarkTyped();
    }
    FocusField(3, true);
    return true;
}

// Lower-case text of IPv6 characters only; a paste replaces the whole text
// or, when the clipboard holds no IPv6 address, is refused.
class TIPv6Line final : public TAddressLine {
public:
    explicit TIPv6Line(QWidget* Parent) : TAddressLine(Parent) {
        setMaxLength(TIPv6Edit::MaxLength);
        setAcceptDrops(false);
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->matches(QKeySequence::Paste))
            return Paste();
        const QString Text = Event->text();
        if (Text.size() != 1 || Text[0].unicode() < 32)
            return QLineEdit::keyPressEvent(Event);
        if (!IsIPv6Character(Text[0])) {
            QApplication::beep();
            return;
        }
        QKeyEvent Lower(Event->type(), Event->key(), Event->modifiers(), Text.toLower(),
                        Event->isAutoRepeat(), static_cast<ushort>(Event->count()));
        QLineEdit::keyPressEvent(&Lower);
    }

    void contextMenuEvent(QContextMenuEvent* Event) override {
        ShowMenuWithOwnPaste(*this, *Event, [this] { Paste(); });
    }

    // The selection's middle-button paste would bypass the rule above.
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::MiddleButton)
            QLineEdit::mouseReleaseEvent(Event);
    }

private:
    void Paste() {
        const QString Text = ClipboardText();
        if (IsIn6AddrText(Text.toStdString())) {
            setText(Text.toLower());
            MarkTyped();
        } else {
            QApplication::beep();
        }
    }
};

TIPv6Edit::TIPv6Edit(QWidget* Parent) : TIPEdit(Parent), FEdit(new TIPv6Line(this)) {
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FEdit);
    setFocusProxy(FEdit);
    connect(FEdit, &QLineEdit::textChanged, this, &TIPEdit::Changed);
}

QString TIPv6Edit::Text() const {
    return FEdit->text();
}

void TIPv6Edit::SetText(const QString& Text) {
    FEdit->ShowText(Text);
}

QLineEdit* TIPv6Edit::LineEdit() const {
    return FEdit;
}

TIn6_addr TIPv6Edit::Addr() const {
    return SwapIn6Addr(StrToIn6Addr(Text().toStdString()));
}

void TIPv6Edit::SetAddr(const TIn6_addr& Value) {
    SetText(QString::fromStdString(In6AddrToStr(SwapIn6Addr(Value))));
}

TIPAddr TIPv6Edit::EditAddr() const {
    return TIPAddr::FromIPv6(StrToIn6Addr(Text().toStdString()));
}

void TIPv6Edit::SetEditAddr(const TIPAddr& Addr) {
    LB_ASSERT(Addr.Ver == atIPv6);
    SetText(QString::fromStdString(In6AddrToStr(Addr.V6Addr)));
}

bool TIPv6Edit::IsEmpty() const {
    TIn6_addr Addr;
    if (Text().trimmed().isEmpty() || !TryStrToIn6Addr(Text().toStdString(), Addr))
        return true;
    return Addr == TIn6_addr{};
}
