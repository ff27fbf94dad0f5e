#pragma once
#include "platform/services/ProgIdRegistry.h"
#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace korva::platform {

// The host's calculator component, created for each use.
class ICalculator : public IComponent {
public:
    virtual void setLeft(int twips) = 0;
    virtual void setTop(int twips) = 0;
    virtual void Init(int a, int b) = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void Show(QWidget* owner) = 0;
};

// The registered "clsCalculator", else the built-in one.
std::unique_ptr<ICalculator> createCalculator();

// A small window that evaluates what is typed (+ - * / and brackets) on Enter.
class BuiltinCalculator : public ICalculator {
public:
    void setLeft(int twips) override { m_left = twips; }
    void setTop(int twips) override { m_top = twips; }
    void Init(int, int) override {}
    void setCaption(const QString& caption) override { m_caption = caption; }
    void Show(QWidget* owner) override;

private:
    int m_left = 0, m_top = 0;
    QString m_caption;
};

// Arithmetic of the calculator; false in ok for a text that is no expression or divides by 0.
double evaluateExpression(const QString& text, bool* ok);

} // namespace korva::platform
