#pragma once

#include "support/FakeMakerServer.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopContainer.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Every outside service the program talks to, on loopback, for trying the program out
// (the vantorel-fakes tool) and for tests that want the whole set: the gateway with every
// method its fake answers over sample orders, with the shop authorisation container and its
// two browser pages beside it; the SMS gateway with one account per shop; and the maker's
// server over a folder filled with the sample templates, their catalogues (GBK), the
// coverage files of the sample companies (GBK), the time probe, item pages and a version
// text equal to this build's, so that no update is offered. The sample orders were all
// created in the last six days, inside the download window's default range.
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
        // Orders of each shop that wait for payment until the fakes have answered them unpaid
        // and are paid from the next order call on (FakeTopGateway::payLater).
        int paysLater = 0;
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
    // LoopbackReply::Fault says), ErrorReply<code> (ErrorReply27: the gateway's error 27;
    // ErrorReply-4: the SMS gateway's code -4) and Late<seconds> (a shipment confirmation
    // applied that late, FakeTopGateway), case-insensitive.
    bool addFault(const QString &fault, QString *error);
    static QString faultHelp();

    // The application's key and secret, of the marketplace's form (8 digits, 32 hex
    // characters), the same for the same seed.
    QString appKey() const { return m_appKey; }
    QString appSecret() const { return m_appSecret; }
    QList<Shop> shops() const { return m_shops; }
    // The [endpoints] lines of config/vantorel.ini that point the program at the fakes.
    QStringList endpointLines() const;
    // Writes those lines into [endpoints] of <dataFolder>/config/vantorel.ini, creating the
    // folders and the file and keeping every other setting; false with a reason when it cannot.
    bool writeEndpoints(const QString &dataFolder, QString *error) const;
    // Hands one line per call that reaches any of the fakes (service, method or path, the
    // order, page or number it is about, and the outcome) to `log`, on the fakes' threads.
    void logCalls(std::function<void(const QString &line)> log);
    // Everything a seller needs to try the program: credentials and endpoint lines.
    QStringList banner() const;
    // What reached the fakes: calls per gateway method, shipment confirmations, texts accepted.
    QStringList summary() const;
    // The orders paid between two downloads (Options::paysLater), by tid.
    QStringList paidLater() const { return m_paidLater; }

    // The orders shipped so far, in this run or one restored, one "tid status" line each: what a
    // later run takes up with restoreShipped(), so that it does not ship them a second time.
    QStringList shippedOrders() const;
    // Those orders answer with the state they had; lines not of that form are passed over.
    // Returns how many were taken up.
    int restoreShipped(const QStringList &lines);

    QString gatewayUrl() const { return m_gateway->url(); }
    QString containerHost() const { return m_container->host(); }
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
    std::unique_ptr<FakeTopContainer> m_container;
    std::unique_ptr<FakeSmsGateway> m_sms;
    std::unique_ptr<FakeMakerServer> m_maker;
    SampleOrders m_orders;
    QList<Shop> m_shops;
    QString m_appKey, m_appSecret;
    QStringList m_paidLater;
    QStringList m_restored; // tids of orders shipped in an earlier run
};
