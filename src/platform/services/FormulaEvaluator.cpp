#include "FormulaEvaluator.h"
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <gmpxx.h>
#include <numeric>
#include <string>

namespace korva::platform::formula {

namespace {

static_assert(sizeof(long) == 8, "item values are read as 64-bit longs");

enum class Code {
    Number, NumArg, DateArg, Add, Sub, Mul, Div, Neg, Cmp, DateCmp, And, Or, Not, If,
    Round, Abs, Int, Ceil, Floor, Nz, Min, Max, Years
};
enum Cmp { Eq, Ne, Lt, Le, Gt, Ge };

struct Op {
    Code code;
    int n = 0; // argument index, places, argument count or comparison
    mpq_class number;
};

// 10^n, kept: every value a row hands over is read with one.
const mpz_class& powerOfTen(int n) {
    static const std::vector<mpz_class> table = [] {
        std::vector<mpz_class> t(64);
        mpz_class p = 1;
        for (mpz_class& x : t) {
            x = p;
            p *= 10;
        }
        return t;
    }();
    if (n < static_cast<int>(table.size()))
        return table[static_cast<size_t>(n)];
    thread_local mpz_class other;
    mpz_ui_pow_ui(other.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return other;
}

// A number's text "-123.45e-6" taken apart, read in one pass; false for anything else.
struct NumberText {
    bool negative = false;
    std::string_view mantissa; // digits and at most one point
    long whole = 0;            // its digits as one whole number, while that fits
    bool fits = true;
    int scale = 0; // decimals less the exponent
};

bool scanNumber(std::string_view s, NumberText& out) {
    out = NumberText{};
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        out.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool point = false;
    int digits = 0, exponent = 0;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (out.fits)
                out.fits = !__builtin_mul_overflow(out.whole, 10L, &out.whole) &&
                           !__builtin_add_overflow(out.whole, long(c - '0'), &out.whole);
            ++digits;
            if (point)
                ++out.scale;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits > 0) {
            const std::string_view e = s.substr(i + 1);
            const auto [end, ec] =
                std::from_chars(e.data() + (e.starts_with('+') ? 1 : 0), e.data() + e.size(), exponent);
            if (ec != std::errc() || end != e.data() + e.size() || std::abs(exponent) > 4000)
                return false;
            break;
        } else {
            return false;
        }
    }
    out.mantissa = s.substr(0, i);
    out.scale -= exponent;
    return digits > 0;
}

// "123.45" as an exact rational; false for anything else.
bool readDecimal(std::string_view s, mpq_class& out) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    NumberText t;
    if (!scanNumber(s, t))
        return false;
    mpz_class num;
    if (t.fits) {
        num = t.whole;
    } else {
        std::string digits;
        for (const char c : t.mantissa)
            if (c != '.')
                digits += c;
        num.set_str(digits, 10);
    }
    const mpz_class& power = powerOfTen(std::abs(t.scale));
    if (t.scale > 0) {
        out = mpq_class(t.negative ? mpz_class(-num) : num, power);
        out.canonicalize();
    } else {
        out = mpq_class(t.negative ? mpz_class(-num * power) : mpz_class(num * power));
    }
    return true;
}

// The shortest text that reads back as the stored double: 3.3333 stays 3.3333.
std::string_view shortestText(double v, char (&buf)[64]) {
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string_view(buf, static_cast<size_t>(res.ptr - buf));
}

bool compare(int order, int how) {
    switch (how) {
    case Eq: return order == 0;
    case Ne: return order != 0;
    case Lt: return order < 0;
    case Le: return order <= 0;
    case Gt: return order > 0;
    default: return order >= 0;
    }
}

int comparison(std::string_view s) {
    if (s == "=") return Eq;
    if (s == "<>") return Ne;
    if (s == "<") return Lt;
    if (s == "<=") return Le;
    if (s == ">") return Gt;
    if (s == ">=") return Ge;
    return -1;
}

bool readInt(std::string_view s, int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Most rows' values are amounts of a few decimals: they are computed as m / 10^s in machine
// integers, and the whole evaluation falls back to exact rationals the moment a step would not
// be exact there (an overflow, a quotient that is no finite decimal, a date).
constexpr int kMaxScale = 18;

struct Dec {
    long m = 0;
    int s = 0;
};

constexpr long kPowers[kMaxScale + 1] = {1L,
                                         10L,
                                         100L,
                                         1000L,
                                         10000L,
                                         100000L,
                                         1000000L,
                                         10000000L,
                                         100000000L,
                                         1000000000L,
                                         10000000000L,
                                         100000000000L,
                                         1000000000000L,
                                         10000000000000L,
                                         100000000000000L,
                                         1000000000000000L,
                                         10000000000000000L,
                                         100000000000000000L,
                                         1000000000000000000L};

// No trailing zero kept: one form for each value.
bool tidy(Dec& d) {
    while (d.s > 0 && d.m % 10 == 0) {
        d.m /= 10;
        --d.s;
    }
    return d.s <= kMaxScale;
}

bool widen(long m, int by, long& out) {
    return by <= kMaxScale && !__builtin_mul_overflow(m, kPowers[by], &out);
}

// A number's text as readDecimal reads it, when it fits.
bool readDec(std::string_view s, Dec& out) {
    NumberText t;
    if (!scanNumber(s, t) || !t.fits)
        return false;
    out = Dec{t.negative ? -t.whole : t.whole, t.scale};
    if (out.s < 0) {
        if (!widen(out.m, -out.s, out.m))
            return false;
        out.s = 0;
    }
    return tidy(out);
}

bool fastCode(Code c) {
    return c != Code::DateArg && c != Code::DateCmp && c != Code::Years;
}

void giveWhole(long value, EvalResult& r) {
    r.ok = r.integral = true;
    r.integer = value;
    r.real = static_cast<double>(value);
}

// A decimal of at most 15 digits (what a rounded item holds): the quotient of two doubles that
// hold it exactly is the nearest double. False, r untouched, when num / den is no such decimal.
bool giveShortDecimal(long num, unsigned long den, EvalResult& r) {
    unsigned long ten = 1;
    for (int k = 0; k <= 15; ++k, ten *= 10) {
        if (ten % den != 0)
            continue;
        const unsigned long factor = ten / den;
        constexpr long kExact = 1L << 53;
        if (num <= -kExact / static_cast<long>(factor) || num >= kExact / static_cast<long>(factor))
            return false;
        r.ok = true;
        r.real = static_cast<double>(num * static_cast<long>(factor)) / static_cast<double>(ten);
        return true;
    }
    return false;
}

} // namespace

struct Program {
    std::vector<Op> ops;
    int args = 0; // the highest item index plus one
    // Each number of ops as a machine decimal, while every operation has one (see Dec).
    std::vector<Dec> decimals;
    bool decimal = true;
};

namespace {

// The two arithmetics the interpreter runs on. Each step answers false when it cannot be done:
// on machine decimals that means "not exact here, start again on rationals"; the rationals fail
// only with an error in r.

// Exact rationals, with dates and texts.
struct Rational {
    struct Val {
        mpq_class number;
        int cond = -1; // 1 true, 0 false, -1 null
        std::string date;
        bool dateNull = true;
    };
    static constexpr bool kDates = true;

    static const mpq_class& constant(const Program& p, size_t i) { return p.ops[i].number; }

    static bool item(const Arg& a, mpq_class& out, EvalResult& r) {
        if (a.kind == Arg::Integer) {
            out = static_cast<long>(a.integer);
        } else if (a.kind == Arg::Real) {
            if (!std::isfinite(a.real)) {
                r.error = QStringLiteral("overflow: a stored value is not finite");
                return false;
            }
            char buf[64];
            readDecimal(shortestText(a.real, buf), out);
        } else if (a.kind == Arg::Text && !readDecimal(a.text.toStdString(), out)) {
            out = 0;
        }
        return true;
    }

    static bool add(const mpq_class& a, const mpq_class& b, mpq_class& out) {
        out = a + b;
        return true;
    }
    static bool sub(const mpq_class& a, const mpq_class& b, mpq_class& out) {
        out = a - b;
        return true;
    }
    static bool mul(const mpq_class& a, const mpq_class& b, mpq_class& out) {
        out = a * b;
        return true;
    }
    static bool div(const mpq_class& a, const mpq_class& b, mpq_class& out) {
        if (sgn(b) != 0)
            out = a / b;
        else
            out = 0; // x / 0 is 0
        return true;
    }
    static bool negate(const mpq_class& x, mpq_class& out) {
        out = -x;
        return true;
    }
    static bool absolute(const mpq_class& x, mpq_class& out) {
        out = abs(x);
        return true;
    }

    static bool order(const mpq_class& a, const mpq_class& b, int& out) {
        out = cmp(a, b);
        return true;
    }

    static mpq_class whole(const mpq_class& x, Code how) {
        mpz_class q;
        if (how == Code::Int)
            mpz_tdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
        else if (how == Code::Ceil)
            mpz_cdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
        else
            mpz_fdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
        return mpq_class(q);
    }

    // Half away from zero, as both databases round.
    static bool round(const mpq_class& x, int places, mpq_class& out) {
        const mpz_class& power = powerOfTen(places);
        mpq_class scaled = abs(x) * power + mpq_class(1, 2);
        mpz_class q;
        mpz_fdiv_q(q.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
        out = mpq_class(sgn(x) < 0 ? mpz_class(-q) : q, power);
        out.canonicalize();
        return true;
    }

    static bool give(const mpq_class& value, EvalResult& r) {
        if (value.get_den() == 1 && value.get_num().fits_slong_p()) {
            giveWhole(value.get_num().get_si(), r);
            return true;
        }
        if (value.get_num().fits_slong_p() && value.get_den().fits_ulong_p() &&
            giveShortDecimal(value.get_num().get_si(), value.get_den().get_ui(), r))
            return true;
        // The nearest double: the exact value as a decimal of 40 significant digits, read back.
        const mpz_class intPart = whole(abs(value), Code::Int).get_num();
        if (mpz_sizeinbase(intPart.get_mpz_t(), 10) > 300) {
            r.error = QStringLiteral("overflow: the value has more than 300 digits");
            return false;
        }
        mpf_class f(value, 256);
        mp_exp_t exp = 0;
        const std::string digits = f.get_str(exp, 10, 40);
        std::string text = digits.starts_with('-') ? "-0." + digits.substr(1) : "0." + digits;
        text += "e" + std::to_string(exp);
        r.real = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(r.real)) {
            r.error = QStringLiteral("overflow: the value is not finite");
            return false;
        }
        r.ok = true;
        return true;
    }
};

// Machine decimals (see Dec): no dates, no texts; every step checks it stayed exact.
struct Machine {
    struct Val {
        Dec number;
        int cond = -1;
    };
    static constexpr bool kDates = false;

    static const Dec& constant(const Program& p, size_t i) { return p.decimals[i]; }

    static bool item(const Arg& a, Dec& out, EvalResult&) {
        if (a.kind == Arg::Integer) {
            out = Dec{static_cast<long>(a.integer), 0};
        } else if (a.kind == Arg::Real) {
            if (!std::isfinite(a.real))
                return false;
            char buf[64];
            return readDec(shortestText(a.real, buf), out);
        }
        return a.kind != Arg::Text;
    }

    // Both at the larger scale.
    static bool align(const Dec& a, const Dec& b, long& am, long& bm, int& s) {
        s = std::max(a.s, b.s);
        return widen(a.m, s - a.s, am) && widen(b.m, s - b.s, bm);
    }

    static bool add(const Dec& a, const Dec& b, Dec& out) {
        long am = 0, bm = 0;
        return align(a, b, am, bm, out.s) && !__builtin_add_overflow(am, bm, &out.m) && tidy(out);
    }
    static bool sub(const Dec& a, const Dec& b, Dec& out) {
        long am = 0, bm = 0;
        return align(a, b, am, bm, out.s) && !__builtin_sub_overflow(am, bm, &out.m) && tidy(out);
    }
    static bool mul(const Dec& a, const Dec& b, Dec& out) {
        if (__builtin_mul_overflow(a.m, b.m, &out.m))
            return false;
        out.s = a.s + b.s;
        return tidy(out);
    }

    // a / b when it is a finite decimal; x / 0 is 0.
    static bool div(const Dec& a, const Dec& b, Dec& out) {
        if (b.m == 0) {
            out = Dec{};
            return true;
        }
        if (b.m == LONG_MIN || a.m == LONG_MIN)
            return false;
        long n = b.m < 0 ? -a.m : a.m;
        long d = b.m < 0 ? -b.m : b.m;
        const long g = std::gcd(n < 0 ? -n : n, d);
        n /= g;
        d /= g;
        // d must be 2^i 5^k: the quotient then has max(i, k) decimals more.
        long rest = d;
        int twos = 0, fives = 0;
        while (rest % 2 == 0) {
            rest /= 2;
            ++twos;
        }
        while (rest % 5 == 0) {
            rest /= 5;
            ++fives;
        }
        const int more = std::max(twos, fives);
        if (rest != 1 || more > kMaxScale || __builtin_mul_overflow(n, kPowers[more] / d, &out.m))
            return false;
        out.s = a.s - b.s + more;
        if (out.s < 0) {
            if (!widen(out.m, -out.s, out.m))
                return false;
            out.s = 0;
        }
        return tidy(out);
    }

    // The least 64-bit whole has no negation: left to the rationals.
    static bool negate(const Dec& x, Dec& out) {
        if (x.m == LONG_MIN)
            return false;
        out = Dec{-x.m, x.s};
        return true;
    }
    static bool absolute(const Dec& x, Dec& out) {
        if (x.m == LONG_MIN)
            return false;
        out = Dec{x.m < 0 ? -x.m : x.m, x.s};
        return true;
    }

    static bool order(const Dec& a, const Dec& b, int& out) {
        long am = 0, bm = 0;
        int s = 0;
        if (!align(a, b, am, bm, s))
            return false;
        out = am < bm ? -1 : am > bm ? 1 : 0;
        return true;
    }

    static Dec whole(const Dec& x, Code how) {
        const long power = kPowers[x.s];
        long q = x.m / power; // towards zero
        const long r = x.m % power;
        if (how == Code::Floor && r < 0)
            --q;
        else if (how == Code::Ceil && r > 0)
            ++q;
        return Dec{q, 0};
    }

    // Half away from zero, as Rational::round.
    static bool round(const Dec& x, int places, Dec& out) {
        if (x.s <= places) {
            out = x;
            return true;
        }
        if (x.m == LONG_MIN)
            return false;
        const long power = kPowers[x.s - places];
        const long a = x.m < 0 ? -x.m : x.m;
        long q = a / power;
        if ((a % power) * 2 >= power)
            ++q;
        out = Dec{x.m < 0 ? -q : q, places};
        return tidy(out);
    }

    // As the rationals give it: in lowest terms, a whole or a short decimal; anything else is
    // left to them.
    static bool give(const Dec& value, EvalResult& r) {
        if (value.s == 0) {
            giveWhole(value.m, r);
            return true;
        }
        if (value.m == LONG_MIN)
            return false;
        const long power = kPowers[value.s];
        const long g = std::gcd(value.m < 0 ? -value.m : value.m, power);
        return giveShortDecimal(value.m / g, static_cast<unsigned long>(power / g), r);
    }
};

// The program run on one arithmetic A; false when A gave up (see Rational and Machine).
template <class A> bool run(const Program& program, const std::vector<Arg>& args, EvalResult& r) {
    using Val = typename A::Val;
    // Kept from row to row: no allocation per call.
    thread_local std::vector<Val> st;
    st.clear();
    auto pop = [] {
        Val v = std::move(st.back());
        st.pop_back();
        return v;
    };
    for (size_t i = 0; i < program.ops.size(); ++i) {
        const Op& op = program.ops[i];
        Val v;
        bool ok = true;
        switch (op.code) {
        case Code::Number:
            v.number = A::constant(program, i);
            break;
        case Code::NumArg:
            ok = A::item(args[static_cast<size_t>(op.n)], v.number, r);
            break;
        case Code::Add:
        case Code::Sub:
        case Code::Mul:
        case Code::Div: {
            const Val b = pop();
            const Val a = pop();
            ok = op.code == Code::Add   ? A::add(a.number, b.number, v.number)
                 : op.code == Code::Sub ? A::sub(a.number, b.number, v.number)
                 : op.code == Code::Mul ? A::mul(a.number, b.number, v.number)
                                        : A::div(a.number, b.number, v.number);
            break;
        }
        case Code::Neg:
            ok = A::negate(pop().number, v.number);
            break;
        case Code::Abs:
            ok = A::absolute(pop().number, v.number);
            break;
        case Code::Nz:
            v.number = pop().number;
            break;
        case Code::Int:
        case Code::Ceil:
        case Code::Floor:
            v.number = A::whole(pop().number, op.code);
            break;
        case Code::Round:
            ok = A::round(pop().number, op.n, v.number);
            break;
        case Code::Cmp: {
            const Val b = pop();
            const Val a = pop();
            int order = 0;
            ok = A::order(a.number, b.number, order);
            v.cond = compare(order, op.n) ? 1 : 0;
            break;
        }
        case Code::And:
        case Code::Or: {
            const int b = pop().cond;
            const int a = pop().cond;
            const int decisive = op.code == Code::And ? 0 : 1;
            v.cond = (a == decisive || b == decisive) ? decisive : (a < 0 || b < 0) ? -1 : 1 - decisive;
            break;
        }
        case Code::Not: {
            const int a = pop().cond;
            v.cond = a < 0 ? -1 : 1 - a;
            break;
        }
        case Code::If: {
            Val no = pop();
            Val yes = pop();
            v = pop().cond == 1 ? std::move(yes) : std::move(no);
            break;
        }
        case Code::Min:
        case Code::Max: {
            const size_t first = st.size() - static_cast<size_t>(op.n);
            v.number = st[first].number;
            for (size_t k = first + 1; k < st.size() && ok; ++k) {
                int c = 0;
                ok = A::order(st[k].number, v.number, c);
                if (op.code == Code::Min ? c < 0 : c > 0)
                    v.number = st[k].number;
            }
            st.resize(first);
            break;
        }
        case Code::DateArg:
        case Code::DateCmp:
        case Code::Years:
            if constexpr (!A::kDates) {
                return false;
            } else if (op.code == Code::DateArg) {
                const Arg& a = args[static_cast<size_t>(op.n)];
                v.dateNull = a.kind != Arg::Text;
                if (!v.dateNull)
                    v.date = a.text.left(10).toStdString();
            } else {
                const Val b = pop();
                const Val a = pop();
                if (op.code == Code::DateCmp) {
                    v.cond = a.dateNull || b.dateNull ? -1 : (compare(a.date.compare(b.date), op.n) ? 1 : 0);
                } else if (!a.dateNull && !b.dateNull && a.date.size() >= 10 && b.date.size() >= 10) {
                    v.number = std::atoi(b.date.substr(0, 4).c_str()) -
                               std::atoi(a.date.substr(0, 4).c_str()) -
                               (b.date.substr(5, 5) < a.date.substr(5, 5) ? 1 : 0);
                }
            }
            break;
        }
        if (!ok)
            return false;
        st.push_back(std::move(v));
    }
    return A::give(st.back().number, r);
}

} // namespace

std::shared_ptr<const Program> compileProgram(std::string_view text, QString* error) {
    auto p = std::make_shared<Program>();
    int depth = 0;
    auto bad = [&](std::string_view token) {
        if (error)
            *error = QStringLiteral("formula program: bad token %1").arg(QString::fromUtf8(token.data(), qsizetype(token.size())));
        return nullptr;
    };
    // Each operation takes its operands off the stack and leaves one value.
    auto take = [&](int n) {
        depth -= n;
        const bool ok = depth >= 0;
        ++depth;
        return ok;
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view t = text.substr(at, end - at);
        at = end + 1;
        if (t.empty())
            continue;
        Op op{Code::Number};
        bool ok = true;
        int n = 0;
        if ((t[0] >= '0' && t[0] <= '9')) {
            ok = readDecimal(t, op.number) && take(0);
        } else if ((t[0] == '#' || t[0] == '@') && readInt(t.substr(1), n) && n >= 0) {
            op.code = t[0] == '#' ? Code::NumArg : Code::DateArg;
            op.n = n;
            p->args = std::max(p->args, n + 1);
            ok = take(0);
        } else if (t == "+" || t == "-" || t == "*" || t == "/") {
            op.code = t == "+" ? Code::Add : t == "-" ? Code::Sub : t == "*" ? Code::Mul : Code::Div;
            ok = take(2);
        } else if (t == "~" || t == "abs" || t == "int" || t == "ceil" || t == "floor" || t == "nz" || t == "not") {
            op.code = t == "~" ? Code::Neg : t == "abs" ? Code::Abs : t == "int" ? Code::Int : t == "ceil" ? Code::Ceil
                    : t == "floor" ? Code::Floor : t == "nz" ? Code::Nz : Code::Not;
            ok = take(1);
        } else if (comparison(t) >= 0) {
            op.code = Code::Cmp;
            op.n = comparison(t);
            ok = take(2);
        } else if (t.size() > 1 && t[0] == 'd' && comparison(t.substr(1)) >= 0) {
            op.code = Code::DateCmp;
            op.n = comparison(t.substr(1));
            ok = take(2);
        } else if (t == "and" || t == "or" || t == "years") {
            op.code = t == "and" ? Code::And : t == "or" ? Code::Or : Code::Years;
            ok = take(2);
        } else if (t == "if") {
            op.code = Code::If;
            ok = take(3);
        } else if (t.starts_with("round") && readInt(t.substr(5), n) && n >= 0 && n <= 10) {
            op.code = Code::Round;
            op.n = n;
            ok = take(1);
        } else if ((t.starts_with("min") || t.starts_with("max")) && readInt(t.substr(3), n) && n >= 1) {
            op.code = t.starts_with("min") ? Code::Min : Code::Max;
            op.n = n;
            ok = take(n);
        } else {
            ok = false;
        }
        if (!ok)
            return bad(t);
        Dec d;
        if (p->decimal)
            p->decimal = fastCode(op.code) && (op.code != Code::Number || readDec(t, d));
        p->decimals.push_back(d);
        p->ops.push_back(std::move(op));
    }
    if (depth != 1)
        return bad(text.substr(0, 40));
    return p;
}

EvalResult evaluate(const Program& program, const std::vector<Arg>& args) {
    EvalResult r;
    if (static_cast<int>(args.size()) < program.args) {
        r.error = QStringLiteral("formula program: %1 item values given, %2 needed").arg(args.size()).arg(program.args);
        return r;
    }
    if (!program.decimal || !run<Machine>(program, args, r))
        run<Rational>(program, args, r);
    return r;
}

} // namespace korva::platform::formula
