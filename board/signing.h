#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The [signoff] group of the settings file, read once: the roles a board needs signatures in, in
// order (signoff/roles, default "inspector"), and for each role the Unix group whose members may
// sign in it (signoff/group_<role>, default "ketrin-<role>").
struct SignoffSettings {
    QStringList roles = {QStringLiteral("inspector")};
    QHash<QString, QString> groups;

    QString GroupOf(const QString &role) const;
    // Unknown roles keep the default and are named in *problems.
    static SignoffSettings Load(QStringList *problems = nullptr);
};

// The PAM service a signature's password is checked through (/etc/pam.d/ketrin).
inline constexpr const char *kPamService = "ketrin";

// Checks an account's password; the answer is a PAM return code (0: the account may sign in).
class PasswordCheck {
public:
    virtual ~PasswordCheck() = default;
    virtual int Check(const QString &account, const QString &password) = 0;
};

// Through PAM: pam_authenticate, then pam_acct_mgmt (an expired or locked account is refused).
// The password lives only in the conversation's copy, wiped after use.
class PamPasswordCheck : public PasswordCheck {
public:
    explicit PamPasswordCheck(QString service = QString::fromLatin1(kPamService)) : m_service(std::move(service)) {}
    int Check(const QString &account, const QString &password) override;

private:
    QString m_service;
};

// Whether the account is a member of the Unix group (its primary group included).
bool AccountInGroup(const QString &account, const QString &group);

// Who may sign: the account's password through PAM and its group for the role. After three
// wrong passwords in a row every attempt is refused, unchecked, until 30 s have passed since the
// last of them. Nothing of a password is kept.
class SignatureAuthority {
public:
    static constexpr int kMaxWrong = 3;
    static constexpr qint64 kWaitMs = 30000;

    using Clock = std::function<qint64()>; // ms, monotonic
    SignatureAuthority(SignoffSettings settings, std::unique_ptr<PasswordCheck> check, Clock clock = {});

    const SignoffSettings &Settings() const { return m_settings; }
    // Empty when the account may sign in the role with this password; else why not.
    QString Authenticate(const QString &role, const QString &account, const QString &password);
    // The ms left of the wait after too many wrong passwords; 0 when none.
    qint64 WaitLeft() const;

private:
    SignoffSettings m_settings;
    std::unique_ptr<PasswordCheck> m_check;
    Clock m_clock;
    int m_wrong = 0;
    qint64 m_lastWrong = 0;
};
