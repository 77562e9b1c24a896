#pragma once

#include <QString>
#include <QStringList>

// Where this station's CFX messages go: settings group `cfx`, read in one place.
//   broker         amqp://host:5672 or amqps://host:5671; empty (the default): nothing is published
//   address        the broker's target address (default /queue/cfx)
//   handle         this station's CFX handle (default ketrin.<station>)
//   user           the SASL user name; empty: no login
//   password_file  a file holding the password, readable by its owner alone (mode 0600 or 0400)
//   request_address        where this endpoint takes requests on the same broker (default /queue/<handle>)
//   heartbeat_s            seconds between heartbeats, 1 to 300 (default 60)
//   validate_address       the MES's request address; empty (the default): boards are not validated
//   validate_timeout_ms    how long the MES's answer is waited for, 100 to 60000 (default 3000)
//   validate_when_silent   refuse (the default) or allow a board the MES did not answer for
//   results_away_s         the results server unreachable this long is a fault, 1 to 86400 (default 300)
// Without a password file the password is KETRIN_CFX_PASSWORD; it is never in the settings file.
struct CfxSettings {
    QString broker;
    QString address = QStringLiteral("/queue/cfx");
    QString handle;
    QString user;
    QString passwordFile;
    QString requestAddress;
    int heartbeatSeconds = 60;
    QString validateAddress;
    int validateTimeoutMs = 3000;
    bool allowWhenSilent = false;
    int resultsAwaySeconds = 300;
    // The keys whose values are not allowed: their defaults are used.
    QStringList problems;

    bool Enabled() const { return !broker.trimmed().isEmpty(); }
    bool Validates() const { return Enabled() && !validateAddress.isEmpty(); }

    static CfxSettings Load();
};

// The broker's address made ready for the AMQP client, or why it cannot be used.
struct CfxBrokerAddress {
    QString url;      // scheme://host:port, without any user or password
    bool tls = false; // amqps: the broker's certificate is checked against the system's
    QString error;    // not empty: the broker setting cannot be used; says why
    QString warning;  // not empty: usable, but something in it was ignored
};
CfxBrokerAddress ParseCfxBroker(const QString &broker);

// The password, or why there is none: a password file that others can read is refused.
struct CfxPassword {
    QString password;
    QString error;
};
CfxPassword ReadCfxPassword(const CfxSettings &settings);
