#pragma once
// Address edits that read and write a TIPAddr, so that a dialog can hold
// either family behind one pointer. TIPv4Edit is four octet fields of up to
// three digits, blank fields reading as 0, moving between fields as the
// desktop's address control does; TIPv6Edit is one line that takes only the
// characters IPv6 text is made of. Neither raises on bad text: what cannot be
// read counts as empty.
#include "common/IPUtil.h"

#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

class TIPEdit : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // In network order.
    virtual TIPAddr EditAddr() const = 0;
    // An address of the other family is an assertion failure.
    virtual void SetEditAddr(const TIPAddr& Addr) = 0;
    // Whether no usable address is entered.
    virtual bool IsEmpty() const = 0;

    // Enabled and shown, so that setFocus would take.
    bool CanFocus() const;

signals:
    void Changed();
};

class TOctetField;
class TIPv6Line;

class TIPv4Edit final : public TIPEdit {
    Q_OBJECT
public:
    explicit TIPv4Edit(QWidget* Parent = nullptr);

    // First octet in the most significant byte.
    uint32_t Addr() const;
    void SetAddr(uint32_t Value);
    void Clear();

    TIPAddr EditAddr() const override;
    void SetEditAddr(const TIPAddr& Addr) override;
    bool IsEmpty() const override;

    // True while any of the four fields has the focus.
    bool Focused() const;
    QLineEdit* Field(int Index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    friend class TOctetField;
    void FocusField(int Index, bool AtEnd);
    // A whole dotted address fills all four fields; false for other text.
    bool PasteAddress(const QString& Text);

    std::array<TOctetField*, 4> FFields{};
    int FHeight = 0;
};

class TIPv6Edit final : public TIPEdit {
    Q_OBJECT
public:
    static constexpr int MaxLength = 39;

    explicit TIPv6Edit(QWidget* Parent = nullptr);

    // In host form: one unsigned 128-bit number.
    TIn6_addr Addr() const;
    void SetAddr(const TIn6_addr& Value);

    TIPAddr EditAddr() const override;
    void SetEditAddr(const TIPAddr& Addr) override;
    bool IsEmpty() const override;

    QString Text() const;
    void SetText(const QString& Text);
    QLineEdit* LineEdit() const;

private:
    TIPv6Line* FEdit;
};
