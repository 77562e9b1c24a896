/*
 * Decides whether an account may sign in a role, using PAM for the password and the system's group
 * database for the right to sign. SignatureAuthority::Authenticate leads: it applies the wait
 * after too many wrong passwords, calls the password check, then looks up the role's group through
 * SignoffSettings and AccountInGroup. The count of wrong tries belongs to the authority object, so
 * it runs across accounts and roles. An empty text means success; anything else is the message for
 * the signer.
 */
#include "board/signing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>
#include <vector>

#include "app/settingsfile.h"
#include "board/board.h"

namespace {
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Signing)
};

// The conversation: the account's name for an echoed prompt, the password for a hidden one.
struct Conversation {
    QByteArray account;
    QByteArray password;
};

// PAM calls this during pam_authenticate or pam_acct_mgmt, with data pointing at the Conversation
// in Check. On success PAM takes over the array and its strings and releases them with free(),
// hence calloc and strndup rather than new.
int Converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    const auto *c = static_cast<const Conversation *>(data);
    // Zeroed memory matters: a message that wants no answer keeps a null resp, and the cleanup
    // below relies on that.
    auto *out = static_cast<pam_response *>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!out)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const QByteArray *answer = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answer = &c->password;
            break;
        case PAM_PROMPT_ECHO_ON:
            answer = &c->account;
            break;
        default:
            break; // messages and errors of the modules are not shown
        }
        if (answer) {
            out[i].resp = strndup(answer->constData(), static_cast<size_t>(answer->size()));
            if (!out[i].resp) {
                // Nothing is handed to PAM on failure, so the answers already copied are freed
                // here, wiped first because one may be the password.
                for (int j = 0; j < i; ++j) {
                    if (out[j].resp) {
                        explicit_bzero(out[j].resp, std::strlen(out[j].resp));
                        std::free(out[j].resp);
                    }
                }
                std::free(out);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = out;
    return PAM_SUCCESS;
}

qint64 SteadyMs()
{
    // Starts at the first call and counts elapsed time, so changing the computer's date does not
    // shorten or lengthen a wait.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, so that a first wrong password at the start is a time too.
    return timer.elapsed() + 1;
}
}

// A missing or blank setting falls back to the built-in prefix followed by the role.
QString SignoffSettings::GroupOf(const QString &role) const
{
    const QString group = groups.value(role).trimmed();
    return group.isEmpty() ? QStringLiteral("ketrin-") + role : group;
}

SignoffSettings SignoffSettings::Load(QStringList *problems)
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    SignoffSettings s;
    const QVariant roles = settings.value(QStringLiteral("signoff/roles"));
    if (roles.isValid()) {
        // A list (roles=inspector, approver) or one text.
        const QStringList given = roles.typeId() == QMetaType::QStringList
            ? roles.toStringList()
            : roles.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList taken;
        // One unknown, repeated or blank role rejects the whole list: "inspector, Inspector" is a
        // repeat once lowercased. The default roles then stay and the key is reported, if the
        // caller passed a list for problems. A setting that is absent altogether is no problem.
        bool ok = !given.isEmpty();
        for (const QString &r : given) {
            const QString role = r.trimmed().toLower();
            if (!kSignatureRoles.contains(role) || taken.contains(role))
                ok = false;
            else
                taken << role;
        }
        if (ok)
            s.roles = taken;
        else if (problems)
            *problems << QStringLiteral("signoff/roles");
    }
    for (const QString &role : kSignatureRoles) {
        const QString group = settings.value(QStringLiteral("signoff/group_") + role).toString().trimmed();
        if (!group.isEmpty())
            s.groups.insert(role, group);
    }
    return s;
}

int PamPasswordCheck::Check(const QString &account, const QString &password)
{
    Conversation c{account.toUtf8(), password.toUtf8()};
    // PAM keeps the pointer to c until pam_end, so c must live as long as the handle.
    const pam_conv conv{Converse, &c};
    pam_handle_t *pam = nullptr;
    const QByteArray service = m_service.toUtf8();
    int rc = pam_start(service.constData(), c.account.constData(), &conv, &pam);
    if (rc == PAM_SUCCESS) {
        rc = pam_authenticate(pam, PAM_DISALLOW_NULL_AUTHTOK);
        // A right password is not enough: this asks whether the account may be used now, for
        // example that it has not expired.
        if (rc == PAM_SUCCESS)
            rc = pam_acct_mgmt(pam, PAM_DISALLOW_NULL_AUTHTOK);
        pam_end(pam, rc);
    }
    // Wipes the UTF-8 copy made in this function, whether the check succeeded or not.
    explicit_bzero(c.password.data(), static_cast<size_t>(c.password.size()));
    return rc;
}

// A name that is not found or a lookup that fails gives false, so doubt never grants the right to
// sign.
bool AccountInGroup(const QString &account, const QString &group)
{
    const QByteArray name = account.toUtf8();
    const QByteArray groupName = group.toUtf8();
    std::vector<char> buffer(16384);
    struct group g {};
    struct group *found = nullptr;
    if (getgrnam_r(groupName.constData(), &g, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    const gid_t gid = found->gr_gid;
    struct passwd p {};
    struct passwd *user = nullptr;
    std::vector<char> userBuffer(16384);
    if (getpwnam_r(name.constData(), &p, userBuffer.data(), userBuffer.size(), &user) != 0 || !user)
        return false;
    int count = 64;
    std::vector<gid_t> gids(static_cast<size_t>(count));
    // The list includes the primary group passed in, so membership through it counts too. If 64
    // places are too few, count comes back as the number needed and the second call uses it.
    if (getgrouplist(name.constData(), user->pw_gid, gids.data(), &count) < 0) {
        gids.resize(static_cast<size_t>(count));
        if (getgrouplist(name.constData(), user->pw_gid, gids.data(), &count) < 0)
            return false;
    }
    // Cuts the list to the groups found, say from 64 to 5. The unused places hold 0 and would
    // otherwise match a group whose id is 0.
    gids.resize(static_cast<size_t>(count));
    return std::find(gids.begin(), gids.end(), gid) != gids.end();
}

// Without a clock SteadyMs is used. One passed in must count milliseconds, since WaitLeft adds
// kWaitMs to its readings. The check must not be null, as Authenticate calls it untested.
SignatureAuthority::SignatureAuthority(SignoffSettings settings, std::unique_ptr<PasswordCheck> check, Clock clock)
    : m_settings(std::move(settings)), m_check(std::move(check)), m_clock(clock ? std::move(clock) : Clock(SteadyMs))
{
}

// Milliseconds until the next try is allowed, counted from the last wrong password; 0 when there
// is no wait. It changes nothing, so Authenticate resets the count itself.
qint64 SignatureAuthority::WaitLeft() const
{
    if (m_wrong < kMaxWrong)
        return 0;
    const qint64 left = m_lastWrong + kWaitMs - m_clock();
    return left > 0 ? left : 0;
}

QString SignatureAuthority::Authenticate(const QString &role, const QString &account, const QString &password)
{
    if (const qint64 left = WaitLeft())
        return Text::tr("Too many wrong passwords: wait %1 s before the next try.").arg((left + 999) / 1000);
    if (m_wrong >= kMaxWrong)
        m_wrong = 0; // the wait is over: three more tries
    const QString name = account.trimmed();
    if (name.isEmpty())
        return Text::tr("The account's name is missing.");
    if (password.isEmpty())
        return Text::tr("The password is missing.");
    // Missing names and passwords were turned away above without being counted. Any result but
    // PAM_SUCCESS counts as a wrong try, including an account refused after a right password.
    if (m_check->Check(name, password) != PAM_SUCCESS) {
        ++m_wrong;
        m_lastWrong = m_clock();
        if (m_wrong >= kMaxWrong)
            return Text::tr("The account or its password is wrong. Too many wrong passwords: wait %1 s before the "
                            "next try.")
                .arg(kWaitMs / 1000);
        return Text::tr("The account or its password is wrong.");
    }
    // The password was right, so the count restarts even if the group check below refuses; lacking
    // the group is not a wrong try.
    m_wrong = 0;
    const QString group = m_settings.GroupOf(role);
    if (!AccountInGroup(name, group))
        return Text::tr("%1 may not sign as %2: the account is not in the group %3 (signoff/group_%4).")
            .arg(name, RoleTitle(role), group, role);
    return QString();
}
