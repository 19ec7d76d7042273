#pragma once

#include "support/FakeMakerServer.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Every outside service the program talks to, on loopback, for trying the program out
// (the vantorel-fakes tool) and for tests that want the whole set: the gateway with every
// method its fake answers over sample orders, the SMS gateway with one account per shop,
// and the maker's server over a folder filled with the sample templates, their
// catalogues, the coverage files of the sample companies, the time probe and a version
// text equal to this build's, so that no update is offered.
//
//   FakeServices fakes({.gatewayPort = 0, .smsPort = 0, .makerPort = 0, .orders = 20});
//   if (!fakes.start(&error)) ...
//   fakes.addFault("taobao.trades.sold.get:DropBefore:2", &error);
class FakeServices
{
public:
    struct Options
    {
        quint16 gatewayPort = 18080; // 0: chosen by the system
        quint16 smsPort = 18081;
        quint16 makerPort = 18082;
        int orders = 500;
        int shops = 3;
        quint64 seed = 1;
        // The database whose `areacn` gives the buyers' districts; empty: the seed database
        // built with the program.
        QString areasDb;
    };

    // What a seller enters for one shop of the sample.
    struct Shop
    {
        QString nick, session, smsAccount, smsPassword;
    };

    explicit FakeServices(const Options &options);
    ~FakeServices();
    FakeServices(const FakeServices &) = delete;
    FakeServices &operator=(const FakeServices &) = delete;

    // Listens on the three ports and fills the fakes; false with a reason when a port is
    // taken or the maker's folder cannot be written.
    bool start(QString *error);

    // "method:kind[:count]": the next `count` calls (default 1; "all" or -1: every call) of
    // a gateway method ("taobao.trades.sold.get"), an SMS gateway path ("/http/SendSms",
    // "/http/GetBalance") or a path of the maker's server ("/api/time.php") meet the fault.
    // Kinds: 500, StallBefore, ReplyLost, DropBefore, DropAfter, CutBody, Malformed (as
    // LoopbackReply::Fault says) and ErrorReply<code> (ErrorReply27: the gateway's error 27;
    // ErrorReply-4: the SMS gateway's code -4), case-insensitive.
    bool addFault(const QString &fault, QString *error);
    static QString faultHelp();

    QString appKey() const;
    QString appSecret() const;
    QList<Shop> shops() const { return m_shops; }
    // The [endpoints] lines of config/vantorel.ini that point the program at the fakes.
    QStringList endpointLines() const;
    // Everything a seller needs to try the program: credentials and endpoint lines.
    QStringList banner() const;
    // What reached the fakes: calls per gateway method, shipment confirmations, texts accepted.
    QStringList summary() const;

    QString gatewayUrl() const { return m_gateway->url(); }
    QString smsUrl() const { return m_sms->url(); }
    QString makerHost() const { return m_maker->host(); }
    QString makerFolder() const { return m_folder.path(); }

    FakeTopGateway &gateway() { return *m_gateway; }
    FakeSmsGateway &sms() { return *m_sms; }
    const SampleOrders &orders() const { return m_orders; }

private:
    bool fillMakerFolder(QString *error) const;

    Options m_options;
    QTemporaryDir m_folder;
    std::unique_ptr<LoopbackHttpServer> m_gatewayServer, m_smsServer, m_makerServer;
    std::unique_ptr<FakeTopGateway> m_gateway;
    std::unique_ptr<FakeSmsGateway> m_sms;
    std::unique_ptr<FakeMakerServer> m_maker;
    SampleOrders m_orders;
    QList<Shop> m_shops;
};
