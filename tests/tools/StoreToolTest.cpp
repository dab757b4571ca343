#include "common/ErrorCodes.h"
#include "common/LastError.h"
#include "cryptomsg/CertificateDescription.h"
#include "cryptomsg/CryptoApi.h"
#include "cryptomsg/KeyPasswordPrompt.h"
#include "cryptomsg/StoreAdmin.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/TestStore.h"
#include "tools/store/StoreCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace ordalis::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class StoreTool : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& arguments, std::vector<std::string> typed = {})
    {
        std::ostringstream out, err;
        tools::StoreTerminal terminal{out, err, nullptr};
        if (!typed.empty())
            terminal.readSecret = [&typed](const std::string&) -> std::optional<std::string> {
                if (typed.empty())
                    return std::nullopt;
                std::string answer = typed.front();
                typed.erase(typed.begin());
                return answer;
            };
        Outcome result;
        result.status = tools::RunStoreCommand(arguments, terminal);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    std::string passwordFile(const std::string& password)
    {
        const std::string file = store.path("password-" + std::to_string(++m_files) + ".txt");
        WriteFile(file, password + "\nsecond line is not the password\n");
        return file;
    }

    // A PKCS#12 bundle of a certificate and key from the store, made by the openssl tool.
    std::string pkcs12(const TestCertificate& certificate, const std::string& password, bool gostForm)
    {
        const std::string file = store.path(certificate.label + (gostForm ? "-gost.p12" : ".p12"));
        const std::string key = std::filesystem::path(certificate.certificateFile).replace_extension(".key");
        const std::string command =
            "openssl pkcs12 -export -engine gost" +
            std::string(gostForm ? " -keypbe gost89 -certpbe gost89 -macalg md_gost12_512" : "") + " -in '" +
            certificate.certificateFile + "' -inkey '" + key + "' -out '" + file + "' -passout pass:" + password +
            " >'" + store.path("openssl.log") + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(store.path("openssl.log"));
        return file;
    }

    std::vector<std::string> storeFiles() const { return ListFolder(store.folder()); }

    static std::uint32_t acquire(PCCERT_CONTEXT certificate)
    {
        HCRYPTPROV provider = nullptr;
        SetLastError(0);
        const bool ok = CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &provider, nullptr, nullptr);
        ProviderPtr owned(provider);
        return ok ? 0 : GetLastError();
    }

    TestStore store;
    int m_files = 0;
};

TEST_F(StoreTool, HelpAndCommandLineMistakes)
{
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("ordalis-store import"), std::string::npos);
    EXPECT_NE(help.out.find(store.folder()), std::string::npos);

    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"frobnicate"},
        {"list", "extra"},
        {"list", "--bogus"},
        {"import"},
        {"import", "a", "b"},
        {"import", "a", "--password-file"},
        {"export", "id"},
        {"remove"},
        {"new", "--subject", "CN=x"},
        {"new", "--alg", "rsa", "--subject", "CN=x"},
        {"new", "--alg", "gost2012_256"},
        {"new", "--alg", "gost2012_256", "--subject", "no equals sign"},
        {"new", "--alg", "gost2012_256", "--subject", "CN=x", "--days", "0"},
        {"new", "--alg", "gost2012_256", "--subject", "CN=x", "--days", "12x"},
        {"new", "--alg", "gost2012_256", "--alg", "gost2001", "--subject", "CN=x"},
        {"remove", "id", "--alg", "gost2001"},
    };
    for (const auto& arguments : mistakes) {
        const Outcome r = run(arguments);
        std::string line;
        for (const auto& a : arguments)
            line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_NE(r.err.find("ordalis-store: "), std::string::npos) << line;
        EXPECT_TRUE(r.out.empty()) << line;
    }
    EXPECT_EQ(ListStore().certificates.size(), 0u) << "nothing was made by a refused command";
}

TEST_F(StoreTool, NewCertificatesAreListedWithTheirKeys)
{
    EXPECT_NE(run({"list"}).out.find("Хранилище пусто"), std::string::npos);
    EXPECT_EQ(run({"new", "--alg", "gost2001", "--subject", "CN=Первый,O=Ордалис"}).status, 0);
    EXPECT_EQ(run({"new", "--alg=gost2012_256", "--subject=CN=Second", "--days=30"}).status, 0);
    EXPECT_EQ(run({"new", "--alg", "gost2012_512", "--subject", "CN=Third", "--password-file",
                   passwordFile("тайна")}).status, 0);

    const Outcome list = run({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.err.empty()) << list.err;
    for (const char* expected : {"CN=Первый, O=Ордалис", "CN=Second", "CN=Third", "ГОСТ Р 34.10-2001",
                                 "ГОСТ Р 34.10-2012 256 бит", "ГОСТ Р 34.10-2012 512 бит", "Закрытый ключ:    есть"})
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected;
    EXPECT_EQ(list.out.find("Закрытый ключ:    нет"), std::string::npos);
    EXPECT_EQ(storeFiles().size(), 6u);

    // The key made with --password-file asks for that password when it is used.
    FakeDesktop desktop;
    ScopedPasswordPrompt prompt(desktop);
    desktop.passwordAnswers = {std::string("тайна")};
    CertStorePtr opened = store.open();
    EXPECT_EQ(acquire(FindOneCertificate(opened.get(), "Third").get()), 0u);
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"password: Third #1"});
}

class StoreToolPkcs12 : public StoreTool, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreToolPkcs12, ProtectedBundleRoundTrip)
{
    const bool gostForm = GetParam();
    store.addStandardSet();
    const TestCertificate& certificate = store.get("gost2012_512");
    const std::string bundle = pkcs12(certificate, "p12-secret", gostForm);

    ASSERT_EQ(run({"remove", certificate.thumbprint}).status, 0);
    EXPECT_EQ(store.context("gost2012_512"), nullptr);
    const std::vector<std::string> before = storeFiles();

    const Outcome wrong = run({"import", bundle, "--password-file", passwordFile("not-it")});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Неверный пароль"), std::string::npos) << wrong.err;
    EXPECT_EQ(storeFiles(), before);

    // Typed on the terminal, a wrong password may be corrected.
    const Outcome imported = run({"import", bundle}, {"typo", "p12-secret"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("Добавлен закрытый ключ"), std::string::npos);
    const std::string keyFile = store.folder() + "/" + certificate.thumbprint + ".key";
    EXPECT_EQ(ReadFile(keyFile).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);

    CertContextPtr back = store.context("gost2012_512");
    ASSERT_TRUE(back);
    EXPECT_TRUE(CertHasPrivateKey(back.get()));
    FakeDesktop desktop;
    ScopedPasswordPrompt prompt(desktop);
    desktop.passwordAnswers = {std::string("p12-secret")};
    EXPECT_EQ(acquire(back.get()), 0u) << "the key keeps the bundle's password";

    const Outcome again = run({"import", bundle, "--password-file", passwordFile("p12-secret")});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("уже в хранилище"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreToolPkcs12, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GostPbes2Streebog" : "DefaultAes256Sha256"; });

TEST_F(StoreTool, BundleWithoutPasswordNeedsNoPrompt)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("rsa");
    const std::string bundle = pkcs12(certificate, "", false);
    ASSERT_EQ(run({"remove", "CN=rsa"}).status, 0);
    const Outcome imported = run({"import", bundle});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const std::string keyFile = store.folder() + "/" + certificate.thumbprint + ".key";
    EXPECT_EQ(ReadFile(keyFile).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(acquire(store.context("rsa").get()), 0u);
}

// Inputs are followed through symbolic links, and anything that is not a
// regular file is refused at once instead of being waited on.
TEST_F(StoreTool, ImportFollowsLinksAndRefusesFifos)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("rsa");
    const std::string bundle = pkcs12(certificate, "", false);
    ASSERT_EQ(run({"remove", "CN=rsa"}).status, 0);
    const std::string link = store.path("link.p12");
    ASSERT_EQ(::symlink(bundle.c_str(), link.c_str()), 0);
    const Outcome imported = run({"import", link});
    ASSERT_EQ(imported.status, 0) << imported.err;

    const std::string fifo = store.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(20); // an import that waits on the FIFO ends the test binary
    const Outcome fromFifo = run({"import", fifo});
    const Outcome passwordFromFifo = run({"import", bundle, "--password-file", fifo});
    ::alarm(0);
    EXPECT_EQ(fromFifo.status, 2);
    EXPECT_EQ(passwordFromFifo.status, 2);
    EXPECT_NE(passwordFromFifo.err.find("Cannot open file \"" + fifo + "\""), std::string::npos) << passwordFromFifo.err;
}

TEST_F(StoreTool, CertificateThenEncryptedKeyFromPemFiles)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("protected");
    const std::string keyCopy = store.path("protected.key");
    std::filesystem::copy_file(std::filesystem::path(certificate.certificateFile).replace_extension(".key"), keyCopy);
    ASSERT_EQ(run({"remove", certificate.serialHex}).status, 0);

    const Outcome orphan = run({"import", keyCopy, "--password-file", passwordFile(kProtectedKeyPassword)});
    EXPECT_EQ(orphan.status, 2);
    EXPECT_NE(orphan.err.find("нет сертификата"), std::string::npos) << orphan.err;

    ASSERT_EQ(run({"import", certificate.derFile}).status, 0);
    EXPECT_FALSE(CertHasPrivateKey(store.context("protected").get()));
    EXPECT_EQ(run({"import", keyCopy, "--password-file", passwordFile("wrong")}).status, 2);
    const Outcome key = run({"import", keyCopy, "--password-file", passwordFile(kProtectedKeyPassword)});
    ASSERT_EQ(key.status, 0) << key.err;
    EXPECT_TRUE(CertHasPrivateKey(store.context("protected").get()));

    const std::string garbage = store.path("garbage.bin");
    WriteFile(garbage, "\x30\x03\x02\x01\x05 this is nothing");
    const Outcome refused = run({"import", garbage});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("не распознан"), std::string::npos);
    EXPECT_EQ(run({"import", store.path("missing.p12")}).status, 2);
}

TEST_F(StoreTool, ExportByEachKindOfId)
{
    store.addStandardSet();
    store.addWithSerial("small serial", "0A");
    const TestCertificate& gost = store.get("gost2001");
    const std::string der = store.path("out.cer"), pem = store.path("out.pem");

    std::string lowerSerial = gost.serialHex;
    for (char& c : lowerSerial)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(run({"export", lowerSerial, der}).status, 0);
    EXPECT_EQ(ReadFile(der), ReadFile(gost.derFile));
    ASSERT_EQ(run({"export", gost.thumbprint, pem}).status, 0);
    EXPECT_EQ(ReadFile(pem), ReadFile(gost.certificateFile));
    ASSERT_EQ(run({"export", "serial=0a", der}).status, 0);
    EXPECT_EQ(ReadFile(der), ReadFile(store.get("small serial").derFile));
    ASSERT_EQ(run({"export", "CN=gost2012_512", der}).status, 0);
    EXPECT_EQ(ReadFile(der), ReadFile(store.get("gost2012_512").derFile));

    const Outcome ambiguous = run({"export", "gost2012", der});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_NE(ambiguous.err.find(store.get("gost2012_256").serialHex), std::string::npos);
    EXPECT_NE(ambiguous.err.find(store.get("gost2012_512").serialHex), std::string::npos);
    EXPECT_EQ(run({"export", "nobody", der}).status, 2);
}

TEST_F(StoreTool, RemoveDeletesTheCertificateAndItsKeyOnly)
{
    store.addStandardSet();
    const TestCertificate& removed = store.get("gost2012_256");
    const Outcome r = run({"remove", removed.thumbprint});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(removed.thumbprint + ".key"), std::string::npos);
    EXPECT_EQ(store.context("gost2012_256"), nullptr);
    EXPECT_EQ(storeFiles().size(), 8u);
    EXPECT_TRUE(CertHasPrivateKey(store.context("gost2012_512").get()));
    EXPECT_EQ(run({"remove", removed.thumbprint}).status, 2);
}

// The built program itself: its start-up check and exit statuses.
int RunBinary(const std::string& environment, const std::string& arguments, const std::string& log)
{
    const std::string command = environment + " '" + ORDALIS_STORE_BINARY + "' " + arguments + " >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StoreTool, ProgramExitStatuses)
{
    const std::string log = store.path("program.log");
    EXPECT_EQ(RunBinary("", "--help", log), 0);
    EXPECT_EQ(RunBinary("", "new --alg gost2012_256 --subject CN=Программа", log), 0) << ReadFile(log);
    EXPECT_EQ(RunBinary("", "list", log), 0);
    EXPECT_NE(ReadFile(log).find("CN=Программа"), std::string::npos);
    EXPECT_EQ(RunBinary("", "list --bogus", log), 2);

    const std::string noEngines = store.path("no-engines");
    std::filesystem::create_directories(noEngines);
    EXPECT_EQ(RunBinary("OPENSSL_ENGINES='" + noEngines + "'", "list", log), 2);
    EXPECT_NE(ReadFile(log).find("ГОСТ"), std::string::npos) << ReadFile(log);
}

} // namespace
} // namespace ordalis::test
