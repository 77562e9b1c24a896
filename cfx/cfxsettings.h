#pragma once

#include <QString>

// Where this station's CFX messages go: settings group `cfx`, read in one place.
//   broker         amqp://host:5672 or amqps://host:5671; empty (the default): nothing is published
//   address        the broker's target address (default /queue/cfx)
//   handle         this station's CFX handle (default ketrin.<station>)
//   user           the SASL user name; empty: no login
//   password_file  a file holding the password, readable by its owner alone (mode 0600 or 0400)
// Without a password file the password is KETRIN_CFX_PASSWORD; it is never in the settings file.
struct CfxSettings {
    QString broker;
    QString address = QStringLiteral("/queue/cfx");
    QString handle;
    QString user;
    QString passwordFile;

    bool Enabled() const { return !broker.trimmed().isEmpty(); }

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
