#include "TestDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DbError.h"
#include "platform/data/SchemaApplier.h"
#include <QCoreApplication>
#include <QRandomGenerator>
#include <unistd.h>

using namespace korva::platform;

namespace korva::test {

namespace {

QString pgPrefix() {
    return qEnvironmentVariable("KORVA_TEST_PG");
}

QString pgConnectionString(const QString& database) {
    return pgPrefix() + QStringLiteral(";Database=") + database;
}

// The process keeps one connection to the server's maintenance database for CREATE and
// DROP DATABASE (neither runs inside a transaction or while connected to the database concerned).
std::unique_ptr<Connection>& adminConnection() {
    static std::unique_ptr<Connection> c;
    return c;
}

bool adminExec(const QStringList& statements, QString* error) {
    auto& admin = adminConnection();
    if (!admin || !admin->isOpen()) {
        admin = std::make_unique<Connection>();
        if (!admin->open(pgConnectionString(QStringLiteral("postgres")), error)) {
            admin.reset();
            return false;
        }
    }
    try {
        for (const QString& s : statements)
            admin->exec(s);
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

// One database per test process holds the applied schema; every test database is a copy of
// it, which is much faster than running the DDL each time.
struct PgTemplate {
    QString name;
    QString error;
    bool tried = false;
    bool ready = false;
};

PgTemplate& pgTemplate() {
    static PgTemplate t;
    return t;
}

void dropTemplate() {
    PgTemplate& t = pgTemplate();
    if (!t.ready)
        return;
    t.ready = false;
    QString ignored;
    adminExec({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(t.name)}, &ignored);
}

// Databases of finished tests. They are dropped a little later (at the next create, or when the
// process ends): by then the server sessions of the test are gone, and DROP does not have to
// wait for them to exit.
QStringList& pendingDrops() {
    static QStringList names;
    return names;
}

void dropPending() {
    QStringList& names = pendingDrops();
    QString ignored;
    for (const QString& n : std::as_const(names))
        adminExec({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(n)}, &ignored);
    names.clear();
}

// Runs while the application object still exists, before the SQL drivers go away.
void cleanUpProcess() {
    dropPending();
    dropTemplate();
    adminConnection().reset();
}

void registerCleanUp() {
    static bool registered = false;
    if (!registered)
        qAddPostRoutine(cleanUpProcess);
    registered = true;
}

// Every commit of a test database reaches the operating system before it is acknowledged, whatever
// the server's default: tests that end a server process and then read what was stored would not see
// a lost acknowledged commit otherwise (a backend that crashes makes the server recover from its log).
QString durableCommits(const QString& database) {
    return QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(database);
}

bool ensureTemplate(QString* error) {
    PgTemplate& t = pgTemplate();
    if (t.tried) {
        if (!t.ready && error)
            *error = t.error;
        return t.ready;
    }
    t.tried = true;
    // Names are built from digits only: safe to splice as identifiers.
    t.name = QStringLiteral("korva_tpl_%1").arg(::getpid());
    if (!adminExec({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(t.name),
                    QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(t.name)},
                   &t.error)) {
        if (error)
            *error = t.error;
        return false;
    }
    t.ready = true;
    registerCleanUp();
    Connection c;
    if (!c.open(pgConnectionString(t.name), &t.error) || !SchemaApplier::createSystem(c, &t.error) ||
        !SchemaApplier::createAccount(c, &t.error)) {
        c.close();
        dropTemplate();
        if (error)
            *error = t.error;
        return false;
    }
    c.close();
    return true;
}

} // namespace

TestDatabase::TestDatabase() = default;

TestDatabase::~TestDatabase() {
    // DROP ... WITH (FORCE) later ends whatever connection a test left open.
    if (m_postgres && !m_pgDatabase.isEmpty())
        pendingDrops() << m_pgDatabase;
}

bool TestDatabase::create(const QString& accountId) {
    if (pgPrefix().isEmpty()) {
        m_connectionString = SchemaApplier::createSqliteAccount(m_tmp.path(), accountId, &m_error);
        return !m_connectionString.isEmpty();
    }
    m_postgres = true;
    if (!m_pgDatabase.isEmpty()) {
        pendingDrops() << m_pgDatabase;
        m_pgDatabase.clear();
    }
    if (!ensureTemplate(&m_error))
        return false;
    static int serial = 0;
    const QString name = QStringLiteral("korva_t_%1_%2_%3")
                             .arg(::getpid())
                             .arg(++serial)
                             .arg(QRandomGenerator::global()->bounded(1000000));
    if (!adminExec({QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(name, pgTemplate().name)},
                   &m_error))
        return false;
    m_pgDatabase = name;
    if (!adminExec({durableCommits(name)}, &m_error))
        return false;
    dropPending();
    m_pgAdmin = pgConnectionString(QStringLiteral("postgres"));
    m_connectionString = pgConnectionString(name);
    return true;
}

bool TestDatabase::createEmptyPostgres() {
    if (pgPrefix().isEmpty()) {
        m_error = QStringLiteral("KORVA_TEST_PG names no server");
        return false;
    }
    m_postgres = true;
    const QString name =
        QStringLiteral("korva_e_%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1000000));
    if (!adminExec({QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name)}, &m_error))
        return false;
    registerCleanUp();
    m_pgDatabase = name;
    if (!adminExec({durableCommits(name)}, &m_error))
        return false;
    m_connectionString = pgConnectionString(name);
    return true;
}

QString TestDatabase::libpqConnectionString() const {
    const ConnectionString cs = ConnectionString::parse(m_connectionString);
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(cs.value("host"), cs.value("port"), m_pgDatabase, cs.value("user"));
}

bool TestDatabase::enableAccount(const QString& accountId, const QString& userId) {
    Connection c;
    if (!c.open(m_connectionString, &m_error))
        return false;
    try {
        c.exec(QStringLiteral("INSERT INTO qvsystem.ua_account_sub (cAcc_Id, cSub_Id, iYear, dSubOriDate) "
                              "VALUES (?, 'HM', 9999, ?)"),
               {accountId, QStringLiteral("2020-01-01")});
        c.exec(QStringLiteral("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES (?, ?, 1)"),
               {userId, QStringLiteral("演示操作员")});
    } catch (const DbError& e) {
        m_error = e.message();
        return false;
    }
    return true;
}

} // namespace korva::test
