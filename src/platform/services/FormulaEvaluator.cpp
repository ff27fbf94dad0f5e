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

// "123.45" as an exact rational; false for anything else.
bool readDecimal(std::string_view s, mpq_class& out) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string digits;
    int fraction = 0;
    bool point = false;
    int exponent = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (point)
                ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && !digits.empty()) {
            const std::string_view e = s.substr(i + 1);
            const auto [end, ec] = std::from_chars(e.data() + (e.starts_with('+') ? 1 : 0), e.data() + e.size(), exponent);
            if (ec != std::errc() || end != e.data() + e.size() || std::abs(exponent) > 4000)
                return false;
            break;
        } else {
            return false;
        }
    }
    if (digits.empty())
        return false;
    // Up to 18 digits (every stored double's shortest text) read as a machine integer.
    mpz_class num;
    if (digits.size() <= 18) {
        long whole = 0;
        for (const char c : digits)
            whole = whole * 10 + (c - '0');
        num = whole;
    } else {
        num.set_str(digits, 10);
    }
    const int scale = fraction - exponent;
    const mpz_class& power = powerOfTen(std::abs(scale));
    if (scale > 0) {
        out = mpq_class(negative ? mpz_class(-num) : num, power);
        out.canonicalize();
    } else {
        out = mpq_class(negative ? mpz_class(-num * power) : mpz_class(num * power));
    }
    return true;
}

mpq_class roundTo(const mpq_class& x, int places) {
    // Half away from zero, as both databases round.
    const mpz_class& power = powerOfTen(places);
    mpq_class scaled = abs(x) * power + mpq_class(1, 2);
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    mpq_class r(sgn(x) < 0 ? mpz_class(-whole) : whole, power);
    r.canonicalize();
    return r;
}

mpq_class wholePart(const mpq_class& x, Code how) {
    mpz_class q;
    if (how == Code::Int)
        mpz_tdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    else if (how == Code::Ceil)
        mpz_cdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    else
        mpz_fdiv_q(q.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    return mpq_class(q);
}

struct Val {
    enum Kind { Num, Cond, Date } kind = Num;
    mpq_class number;
    int cond = -1; // 1 true, 0 false, -1 null
    std::string date;
    bool dateNull = true;
};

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

// Both at the larger scale.
bool align(const Dec& a, const Dec& b, long& am, long& bm, int& s) {
    s = std::max(a.s, b.s);
    return widen(a.m, s - a.s, am) && widen(b.m, s - b.s, bm);
}

bool addDec(const Dec& a, const Dec& b, bool subtract, Dec& out) {
    long am = 0, bm = 0;
    if (!align(a, b, am, bm, out.s))
        return false;
    if (subtract ? __builtin_sub_overflow(am, bm, &out.m) : __builtin_add_overflow(am, bm, &out.m))
        return false;
    return tidy(out);
}

bool mulDec(const Dec& a, const Dec& b, Dec& out) {
    if (__builtin_mul_overflow(a.m, b.m, &out.m))
        return false;
    out.s = a.s + b.s;
    return tidy(out);
}

// a / b when it is a finite decimal; x / 0 is 0.
bool divDec(const Dec& a, const Dec& b, Dec& out) {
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

int cmpDec(const Dec& a, const Dec& b, bool& ok) {
    long am = 0, bm = 0;
    int s = 0;
    ok = align(a, b, am, bm, s);
    return am < bm ? -1 : am > bm ? 1 : 0;
}

// Half away from zero, as roundTo.
bool roundDec(const Dec& x, int places, Dec& out) {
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

Dec wholeDec(const Dec& x, Code how) {
    const long power = kPowers[x.s];
    long q = x.m / power; // towards zero
    const long r = x.m % power;
    if (how == Code::Floor && r < 0)
        --q;
    else if (how == Code::Ceil && r > 0)
        ++q;
    return Dec{q, 0};
}

// A number's text as readDecimal reads it, when it fits.
bool readDec(std::string_view s, Dec& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long m = 0;
    int fraction = 0, exponent = 0, digits = 0;
    bool point = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (__builtin_mul_overflow(m, 10L, &m) || __builtin_add_overflow(m, long(c - '0'), &m))
                return false;
            ++digits;
            if (point)
                ++fraction;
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
    if (digits == 0)
        return false;
    out = Dec{negative ? -m : m, fraction - exponent};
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

} // namespace

struct Program {
    std::vector<Op> ops;
    int args = 0; // the highest item index plus one
    // Each number of ops as a machine decimal, while every operation has one (see Dec).
    std::vector<Dec> decimals;
    bool decimal = true;
};

namespace {

// Program run on machine decimals; false when it must run on rationals instead (r untouched).
// Follows evaluate step by step: the same value, the same double handed back.
bool evaluateDecimal(const Program& program, const std::vector<Arg>& args, EvalResult& r) {
    struct Val {
        Dec number;
        int cond = -1;
    };
    thread_local std::vector<Val> st;
    st.clear();
    auto pop = [] {
        const Val v = st.back();
        st.pop_back();
        return v;
    };
    for (size_t i = 0; i < program.ops.size(); ++i) {
        const Op& op = program.ops[i];
        Val v;
        bool ok = true;
        switch (op.code) {
        case Code::Number:
            v.number = program.decimals[i];
            break;
        case Code::NumArg: {
            const Arg& a = args[static_cast<size_t>(op.n)];
            if (a.kind == Arg::Integer) {
                v.number = Dec{static_cast<long>(a.integer), 0};
            } else if (a.kind == Arg::Real) {
                if (!std::isfinite(a.real))
                    return false;
                char buf[64];
                const auto res = std::to_chars(buf, buf + sizeof buf, a.real);
                ok = readDec(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), v.number);
            } else if (a.kind == Arg::Text) {
                return false;
            }
            break;
        }
        case Code::Add:
        case Code::Sub:
        case Code::Mul:
        case Code::Div: {
            const Val b = pop();
            const Val a = pop();
            ok = op.code == Code::Mul   ? mulDec(a.number, b.number, v.number)
                 : op.code == Code::Div ? divDec(a.number, b.number, v.number)
                                        : addDec(a.number, b.number, op.code == Code::Sub, v.number);
            break;
        }
        case Code::Neg:
        case Code::Abs: {
            const Dec x = pop().number;
            if (x.m == LONG_MIN)
                return false;
            v.number = Dec{op.code == Code::Neg || x.m < 0 ? -x.m : x.m, x.s};
            break;
        }
        case Code::Nz:
            v.number = pop().number;
            break;
        case Code::Int:
        case Code::Ceil:
        case Code::Floor:
            v.number = wholeDec(pop().number, op.code);
            break;
        case Code::Round:
            ok = roundDec(pop().number, op.n, v.number);
            break;
        case Code::Cmp: {
            const Val b = pop();
            const Val a = pop();
            v.cond = compare(cmpDec(a.number, b.number, ok), op.n) ? 1 : 0;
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
            const Val no = pop();
            const Val yes = pop();
            v = pop().cond == 1 ? yes : no;
            break;
        }
        case Code::Min:
        case Code::Max: {
            v.number = st[st.size() - static_cast<size_t>(op.n)].number;
            for (size_t k = st.size() - static_cast<size_t>(op.n) + 1; k < st.size() && ok; ++k) {
                const int c = cmpDec(st[k].number, v.number, ok);
                if (op.code == Code::Min ? c < 0 : c > 0)
                    v.number = st[k].number;
            }
            st.resize(st.size() - static_cast<size_t>(op.n));
            break;
        }
        default:
            return false;
        }
        if (!ok)
            return false;
        st.push_back(v);
    }
    const Dec value = st.back().number;
    if (value.s == 0) {
        r.ok = r.integral = true;
        r.integer = value.m;
        r.real = static_cast<double>(value.m);
        return true;
    }
    // As the rationals' path: the lowest terms, then the nearest double of a decimal of at most
    // 15 digits; anything longer is left to it.
    if (value.m == LONG_MIN)
        return false;
    const long power = kPowers[value.s];
    const long g = std::gcd(value.m < 0 ? -value.m : value.m, power);
    const long num = value.m / g;
    const unsigned long den = static_cast<unsigned long>(power / g);
    unsigned long ten = 1;
    for (int k = 0; k <= 15; ++k, ten *= 10) {
        if (ten % den != 0)
            continue;
        const unsigned long factor = ten / den;
        constexpr long kExact = 1L << 53;
        if (num > -kExact / static_cast<long>(factor) && num < kExact / static_cast<long>(factor)) {
            r.ok = true;
            r.real = static_cast<double>(num * static_cast<long>(factor)) / static_cast<double>(ten);
            return true;
        }
        return false;
    }
    return false;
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
    if (program.decimal && evaluateDecimal(program, args, r))
        return r;
    std::vector<Val> st;
    st.reserve(program.ops.size());
    auto pop = [&st]() {
        Val v = std::move(st.back());
        st.pop_back();
        return v;
    };
    for (const Op& op : program.ops) {
        Val v;
        switch (op.code) {
        case Code::Number:
            v.number = op.number;
            break;
        case Code::NumArg: {
            const Arg& a = args[static_cast<size_t>(op.n)];
            if (a.kind == Arg::Integer)
                v.number = static_cast<long>(a.integer);
            else if (a.kind == Arg::Real) {
                if (!std::isfinite(a.real)) {
                    r.error = QStringLiteral("overflow: a stored value is not finite");
                    return r;
                }
                // The shortest text that reads back as the stored double: 3.3333 stays 3.3333.
                char buf[64];
                const auto res = std::to_chars(buf, buf + sizeof buf, a.real);
                readDecimal(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), v.number);
            } else if (a.kind == Arg::Text && !readDecimal(a.text.toStdString(), v.number))
                v.number = 0;
            break;
        }
        case Code::DateArg: {
            const Arg& a = args[static_cast<size_t>(op.n)];
            v.kind = Val::Date;
            v.dateNull = a.kind != Arg::Text;
            if (!v.dateNull)
                v.date = a.text.left(10).toStdString();
            break;
        }
        case Code::Add:
        case Code::Sub:
        case Code::Mul:
        case Code::Div: {
            const Val b = pop();
            const Val a = pop();
            if (op.code == Code::Add)
                v.number = a.number + b.number;
            else if (op.code == Code::Sub)
                v.number = a.number - b.number;
            else if (op.code == Code::Mul)
                v.number = a.number * b.number;
            else if (sgn(b.number) != 0)
                v.number = a.number / b.number;
            break; // x / 0 stays 0
        }
        case Code::Neg:
            v.number = -pop().number;
            break;
        case Code::Abs:
            v.number = abs(pop().number);
            break;
        case Code::Nz:
            v.number = pop().number;
            break;
        case Code::Int:
        case Code::Ceil:
        case Code::Floor:
            v.number = wholePart(pop().number, op.code);
            break;
        case Code::Round:
            v.number = roundTo(pop().number, op.n);
            break;
        case Code::Cmp: {
            const Val b = pop();
            const Val a = pop();
            v.kind = Val::Cond;
            v.cond = compare(cmp(a.number, b.number), op.n) ? 1 : 0;
            break;
        }
        case Code::DateCmp: {
            const Val b = pop();
            const Val a = pop();
            v.kind = Val::Cond;
            v.cond = a.dateNull || b.dateNull ? -1 : (compare(a.date.compare(b.date), op.n) ? 1 : 0);
            break;
        }
        case Code::And:
        case Code::Or: {
            const int b = pop().cond;
            const int a = pop().cond;
            v.kind = Val::Cond;
            const int decisive = op.code == Code::And ? 0 : 1;
            v.cond = (a == decisive || b == decisive) ? decisive : (a < 0 || b < 0) ? -1 : 1 - decisive;
            break;
        }
        case Code::Not: {
            const int a = pop().cond;
            v.kind = Val::Cond;
            v.cond = a < 0 ? -1 : 1 - a;
            break;
        }
        case Code::If: {
            Val no = pop();
            Val yes = pop();
            const int c = pop().cond;
            v = c == 1 ? std::move(yes) : std::move(no);
            break;
        }
        case Code::Min:
        case Code::Max: {
            v.number = st[st.size() - static_cast<size_t>(op.n)].number;
            for (size_t i = st.size() - static_cast<size_t>(op.n) + 1; i < st.size(); ++i) {
                const int c = cmp(st[i].number, v.number);
                if (op.code == Code::Min ? c < 0 : c > 0)
                    v.number = st[i].number;
            }
            st.resize(st.size() - static_cast<size_t>(op.n));
            break;
        }
        case Code::Years: {
            const Val b = pop();
            const Val a = pop();
            if (!a.dateNull && !b.dateNull && a.date.size() >= 10 && b.date.size() >= 10) {
                const int years = std::atoi(b.date.substr(0, 4).c_str()) - std::atoi(a.date.substr(0, 4).c_str()) -
                                  (b.date.substr(5, 5) < a.date.substr(5, 5) ? 1 : 0);
                v.number = years;
            }
            break;
        }
        }
        st.push_back(std::move(v));
    }
    const mpq_class& value = st.back().number;
    if (value.get_den() == 1 && value.get_num().fits_slong_p()) {
        r.ok = r.integral = true;
        r.integer = value.get_num().get_si();
        r.real = static_cast<double>(r.integer);
        return r;
    }
    // A decimal of at most 15 digits (what a rounded item holds): the quotient of two doubles
    // that hold it exactly is the nearest double.
    if (value.get_num().fits_slong_p() && value.get_den().fits_ulong_p()) {
        const unsigned long den = value.get_den().get_ui();
        unsigned long ten = 1;
        for (int k = 0; k <= 15; ++k, ten *= 10) {
            if (ten % den != 0)
                continue;
            const long num = value.get_num().get_si();
            const unsigned long factor = ten / den;
            constexpr long kExact = 1L << 53;
            if (num > -kExact / static_cast<long>(factor) && num < kExact / static_cast<long>(factor)) {
                r.ok = true;
                r.real = static_cast<double>(num * static_cast<long>(factor)) / static_cast<double>(ten);
                return r;
            }
            break;
        }
    }
    // The nearest double: the exact value as a decimal of 40 significant digits, read back.
    const mpz_class whole = wholePart(abs(value), Code::Int).get_num();
    if (mpz_sizeinbase(whole.get_mpz_t(), 10) > 300) {
        r.error = QStringLiteral("overflow: the value has more than 300 digits");
        return r;
    }
    mpf_class f(value, 256);
    mp_exp_t exp = 0;
    const std::string digits = f.get_str(exp, 10, 40);
    std::string text = digits.starts_with('-') ? "-0." + digits.substr(1) : "0." + digits;
    text += "e" + std::to_string(exp);
    r.real = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(r.real)) {
        r.error = QStringLiteral("overflow: the value is not finite");
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace korva::platform::formula
