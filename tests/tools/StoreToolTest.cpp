#include "common/ErrorCodes.h"
#include "common/LastError.h"
#include "cryptomsg/cryptoapi/CryptoApi.h"
#include "cryptomsg/cryptoapi/Ossl.h"
#include "cryptomsg/store/CertificateDescription.h"
#include "cryptomsg/store/KeyPasswordPrompt.h"
#include "cryptomsg/store/StoreAdmin.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/OpenSslChain.h"
#include "tests/support/OpenSslTool.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TestStore.h"
#include "tools/store/StoreCommand.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::istringstream in;
        std::ostringstream out, err;
        tools::Terminal terminal{in, out, err, false, nullptr, nullptr};
        if (answer)
            terminal.askLine = [this](const std::string& prompt) -> std::optional<std::string> {
                questions.push_back(prompt);
                return answer;
            };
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
    std::string pkcs12(const TestCertificate& certificate, const std::string& password, bool gostForm,
                       const std::string& options = "", const std::string& name = "")
    {
        const std::string file =
            store.path(!name.empty() ? name : certificate.label + (gostForm ? "-gost.p12" : ".p12"));
        const std::string key = std::filesystem::path(certificate.certificateFile).replace_extension(".key");
        const std::string command =
            "openssl pkcs12 -export -engine gost" +
            std::string(gostForm ? " -keypbe gost89 -certpbe gost89 -macalg md_gost12_512" : "") + " " + options +
            " -in '" + certificate.certificateFile + "' -inkey '" + key + "' -out '" + file +
            "' -passout pass:" + password + " >'" + store.path("openssl.log") + "' 2>&1";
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
    std::optional<std::string> answer; // typed on the terminal for a question; no terminal when unset
    std::vector<std::string> questions;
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
        {"remove", "id", "--yes", "--yes"},
        {"list", "--yes"},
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

TEST_F(StoreTool, HelpAndMistakesInTheUsersLanguage)
{
    const Outcome english = run({"--help"});
    EXPECT_EQ(english.out.rfind("ordalis-store - the certificate stores of Ordalis\n\nUsage:\n"
                                "  ordalis-store list [--store NAME]\n",
                                0),
              0u)
        << english.out;
    EXPECT_NE(english.out.find("\nStore: " + store.folder() + "\nExit status: 0 success, 2 failure.\n"),
              std::string::npos)
        << english.out;
    EXPECT_EQ(run({"list", "--bogus"}).err, "ordalis-store: unknown option --bogus\nHelp: ordalis-store --help\n");
    EXPECT_EQ(run({"list", "--yes"}).err,
              "ordalis-store: option --yes does not go with the command list\nHelp: ordalis-store --help\n");
    EXPECT_EQ(run({"export", "id"}).err,
              "ordalis-store: expected: ordalis-store export ID FILE [--store NAME]\nHelp: ordalis-store --help\n");

    const ScopedLanguage russian("ru_RU.UTF-8");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.out.rfind("ordalis-store — хранилища сертификатов Ордалис\n\nИспользование:\n"
                             "  ordalis-store list [--store ИМЯ]\n",
                             0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("\nХранилище: " + store.folder() + "\nКод возврата: 0 — успешно, 2 — ошибка.\n"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(run({"list", "--bogus"}).err,
              "ordalis-store: неизвестный параметр --bogus\nСправка: ordalis-store --help\n");
    EXPECT_EQ(run({"list", "--yes"}).err,
              "ordalis-store: параметр --yes не подходит к команде list\nСправка: ordalis-store --help\n");
    EXPECT_EQ(run({"export", "id"}).err,
              "ordalis-store: ожидается: ordalis-store export ID ФАЙЛ [--store ИМЯ]\nСправка: ordalis-store --help\n");
}

TEST_F(StoreTool, NewCertificatesAreListedWithTheirKeys)
{
    EXPECT_NE(run({"list"}).out.find("The store is empty"), std::string::npos);
    EXPECT_EQ(run({"new", "--alg", "gost2001", "--subject", "CN=Первый,O=Ордалис"}).status, 0);
    EXPECT_EQ(run({"new", "--alg=gost2012_256", "--subject=CN=Second", "--days=30"}).status, 0);
    EXPECT_EQ(
        run({"new", "--alg", "gost2012_512", "--subject", "CN=Third", "--password-file", passwordFile("тайна")}).status,
        0);

    const Outcome list = run({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.err.empty()) << list.err;
    for (const char* expected : {"CN=Первый, O=Ордалис", "CN=Second", "CN=Third", "ГОСТ Р 34.10-2001",
                                 "ГОСТ Р 34.10-2012 256 бит", "ГОСТ Р 34.10-2012 512 бит", "Private key:      yes"})
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected;
    EXPECT_EQ(list.out.find("Private key:      no"), std::string::npos);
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

    ASSERT_EQ(run({"remove", certificate.thumbprint, "--yes"}).status, 0);
    EXPECT_EQ(store.context("gost2012_512"), nullptr);
    const std::vector<std::string> before = storeFiles();

    const std::string wrongFile = passwordFile("not-it");
    const Outcome wrong = run({"import", bundle, "--password-file", wrongFile});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "ordalis-store: Wrong password in the file \"" + wrongFile + "\"\n");
    EXPECT_EQ(storeFiles(), before);

    // Typed on the terminal, a wrong password may be corrected.
    const Outcome imported = run({"import", bundle}, {"typo", "p12-secret"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("Added the private key of: CN="), std::string::npos) << imported.out;
    const std::string keyFile = store.folder() + "/" + certificate.thumbprint + ".key";
    EXPECT_EQ(ReadFile(keyFile).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);

    CertContextPtr back = store.context("gost2012_512");
    ASSERT_TRUE(back);
    EXPECT_TRUE(CertHasPrivateKey(back.get()));
    FakeDesktop desktop;
    ScopedPasswordPrompt prompt(desktop);
    desktop.passwordAnswers = {std::string("p12-secret")};
    EXPECT_EQ(acquire(back.get()), 0u) << "the key keeps the bundle's password";

    const ScopedLanguage russian("ru_RU.UTF-8");
    const Outcome again = run({"import", bundle, "--password-file", passwordFile("p12-secret")});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Закрытый ключ уже в хранилище: CN="), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreToolPkcs12, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GostPbes2Streebog" : "DefaultAes256Sha256"; });

TEST_F(StoreTool, BundleWithoutPasswordNeedsNoPrompt)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("rsa");
    const std::string bundle = pkcs12(certificate, "", false);
    ASSERT_EQ(run({"remove", "CN=rsa", "--yes"}).status, 0);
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
    ASSERT_EQ(run({"remove", "CN=rsa", "--yes"}).status, 0);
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
    EXPECT_NE(passwordFromFifo.err.find("Cannot open file \"" + fifo + "\""), std::string::npos)
        << passwordFromFifo.err;
}

TEST_F(StoreTool, CertificateThenEncryptedKeyFromPemFiles)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("protected");
    const std::string keyCopy = store.path("protected.key");
    std::filesystem::copy_file(std::filesystem::path(certificate.certificateFile).replace_extension(".key"), keyCopy);
    ASSERT_EQ(run({"remove", certificate.serialHex, "--yes"}).status, 0);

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
    const Outcome r = run({"remove", removed.thumbprint, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(removed.thumbprint + ".key"), std::string::npos);
    EXPECT_EQ(store.context("gost2012_256"), nullptr);
    EXPECT_EQ(storeFiles().size(), 8u);
    EXPECT_TRUE(CertHasPrivateKey(store.context("gost2012_512").get()));
    EXPECT_EQ(run({"remove", removed.thumbprint, "--yes"}).status, 2);
}

TEST_F(StoreTool, RemoveShowsWhatGoesAndWaitsForAYes)
{
    store.addStandardSet();
    const TestCertificate& target = store.get("gost2012_256");
    const std::string keyFile = std::filesystem::path(target.certificateFile).replace_extension(".key");
    const std::vector<std::string> before = storeFiles();

    const Outcome offTerminal = run({"remove", target.thumbprint});
    EXPECT_EQ(offTerminal.status, 2);
    EXPECT_NE(offTerminal.err.find("--yes"), std::string::npos) << offTerminal.err;
    EXPECT_EQ(storeFiles(), before);

    for (const char* refusal : {"нет", "", "n", "yes please"}) {
        answer = refusal;
        questions.clear();
        EXPECT_EQ(run({"remove", target.thumbprint}).status, 2) << refusal;
        EXPECT_EQ(storeFiles(), before) << refusal;
    }
    ASSERT_EQ(questions.size(), 1u);
    for (const std::string& shown :
         {target.thumbprint, target.serialHex, std::string("PRIVATE KEY"), keyFile, target.certificateFile})
        EXPECT_NE(questions[0].find(shown), std::string::npos) << shown << " in:\n" << questions[0];

    answer = "да";
    const Outcome confirmed = run({"remove", target.thumbprint});
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_FALSE(FileExists(keyFile));
    EXPECT_EQ(store.context("gost2012_256"), nullptr);

    // A certificate without a key is asked about too, without the key warning.
    const TestCertificate& bare = store.add("bare", KeyAlgorithm::Gost2012_256, [] {
        TestCertificateOptions options;
        options.withKey = false;
        return options;
    }());
    answer = "Y";
    questions.clear();
    EXPECT_EQ(run({"remove", bare.thumbprint}).status, 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].find("KEY"), std::string::npos) << questions[0];

    // --yes is for scripts: nothing is asked.
    answer = "нет";
    questions.clear();
    EXPECT_EQ(run({"remove", store.get("gost2001").thumbprint, "--yes"}).status, 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(store.context("gost2001"), nullptr);
}

TEST_F(StoreTool, UnreadableStoreIsAnErrorNotAnEmptyOne)
{
    std::filesystem::remove_all(store.folder());
    const Outcome missing = run({"list"});
    EXPECT_EQ(missing.status, 0) << "a store not made yet is empty";
    EXPECT_NE(missing.out.find("The store is empty"), std::string::npos);

    std::filesystem::remove_all(store.folder());
    WriteFile(store.folder(), "a file where the store folder should be");
    const Outcome notAFolder = run({"list"});
    EXPECT_EQ(notAFolder.status, 2);
    EXPECT_NE(notAFolder.err.find("Не удалось прочитать хранилище \"" + store.folder() + "\""), std::string::npos)
        << notAFolder.err;
    EXPECT_EQ(notAFolder.out.find("empty"), std::string::npos) << notAFolder.out;
    std::filesystem::remove(store.folder());

    std::filesystem::create_directories(store.folder());
    WriteFile(store.folder() + "/damaged.crt", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    const Outcome nothingUsable = run({"list"});
    EXPECT_EQ(nothingUsable.status, 2);
    EXPECT_NE(nothingUsable.err.find("damaged.crt"), std::string::npos) << nothingUsable.err;
    EXPECT_EQ(nothingUsable.out.find("empty"), std::string::npos);
    std::filesystem::remove(store.folder() + "/damaged.crt");

    // A folder its owner may not read: as root, the check is made as another user.
    store.addStandardSet();
    const bool root = ::geteuid() == 0;
    const pid_t child = ::fork();
    if (child == 0) {
        const bool locked =
            root ? ::setgid(65534) == 0 && ::setuid(65534) == 0 : ::chmod(store.folder().c_str(), 0) == 0;
        if (!locked)
            ::_exit(90);
        const Outcome denied = run({"list"});
        if (denied.out.find("empty") != std::string::npos)
            ::_exit(91);
        ::_exit(denied.err.find("Не удалось прочитать хранилище") == std::string::npos ? 92 : denied.status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!root)
        ::chmod(store.folder().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "90: could not lock the folder, 91: called empty, 92: not called unreadable";
}

// Iteration counts read and changed with OpenSSL's own types, without computing anything.
using X509SigPtr = std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)>;

struct Pbkdf2 {
    std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> scheme{nullptr, PBE2PARAM_free};
    std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> kdf{nullptr, PBKDF2PARAM_free};
};

Pbkdf2 ReadPbkdf2(const X509_ALGOR* algorithm)
{
    Pbkdf2 read;
    EXPECT_EQ(OBJ_obj2nid(algorithm->algorithm), NID_pbes2);
    read.scheme.reset(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)));
    if (read.scheme && OBJ_obj2nid(read.scheme->keyfunc->algorithm) == NID_id_pbkdf2)
        read.kdf.reset(static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), read.scheme->keyfunc->parameter)));
    EXPECT_TRUE(read.kdf) << "not PBES2 with PBKDF2";
    return read;
}

void SetIterations(X509_SIG* sealed, long iterations)
{
    X509_ALGOR* algorithm = nullptr;
    X509_SIG_getm(sealed, &algorithm, nullptr);
    Pbkdf2 pbkdf2 = ReadPbkdf2(algorithm);
    ASSERT_TRUE(pbkdf2.kdf);
    ASSERT_EQ(ASN1_INTEGER_set(pbkdf2.kdf->iter, iterations), 1);
    ASSERT_TRUE(
        ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbkdf2.kdf.get(), &pbkdf2.scheme->keyfunc->parameter));
    ASSERT_TRUE(ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbkdf2.scheme.get(), &algorithm->parameter));
}

X509SigPtr ReadEncryptedKey(const std::string& pemFile)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pemFile.c_str(), "r"), BIO_free);
    return X509SigPtr(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr) : nullptr, X509_SIG_free);
}

// The PBKDF2 iteration count and PRF of a stored encrypted key.
std::pair<long, int> StoredKeyProtection(const std::string& pemFile)
{
    X509SigPtr sealed = ReadEncryptedKey(pemFile);
    EXPECT_TRUE(sealed) << pemFile << " holds no encrypted key";
    if (!sealed)
        return {0, 0};
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(sealed.get(), &algorithm, nullptr);
    const Pbkdf2 pbkdf2 = ReadPbkdf2(algorithm);
    if (!pbkdf2.kdf)
        return {0, 0};
    return {ASN1_INTEGER_get(pbkdf2.kdf->iter), pbkdf2.kdf->prf ? OBJ_obj2nid(pbkdf2.kdf->prf->algorithm) : 0};
}

Pkcs12Ptr ReadBundle(const std::string& file)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.c_str(), "rb"), BIO_free);
    return Pkcs12Ptr(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
}

void WriteBundle(PKCS12* bundle, const std::string& file)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.c_str(), "wb"), BIO_free);
    ASSERT_TRUE(bio && i2d_PKCS12_bio(bio.get(), bundle) == 1);
}

// The same bundle with its shrouded key's count changed, and a fresh MAC of the usual cost.
void SetKeyIterations(const std::string& file, const std::string& password, long iterations)
{
    Pkcs12Ptr bundle = ReadBundle(file);
    ASSERT_TRUE(bundle);
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(bundle.get());
    ASSERT_TRUE(safes);
    STACK_OF(PKCS7)* rebuilt = sk_PKCS7_new_null();
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = PKCS7_type_is_data(safe) ? PKCS12_unpack_p7data(safe) : nullptr;
        bool changed = false;
        for (int b = 0; bags && b < sk_PKCS12_SAFEBAG_num(bags); ++b) {
            PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, b);
            if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag)
                continue;
            auto* sealed =
                static_cast<X509_SIG*>(ASN1_item_dup(ASN1_ITEM_rptr(X509_SIG), PKCS12_SAFEBAG_get0_pkcs8(bag)));
            SetIterations(sealed, iterations);
            PKCS12_SAFEBAG* replacement = PKCS12_SAFEBAG_create0_pkcs8(sealed);
            const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
            if (id)
                PKCS12_add_localkeyid(replacement, id->value.octet_string->data, id->value.octet_string->length);
            sk_PKCS12_SAFEBAG_set(bags, b, replacement);
            PKCS12_SAFEBAG_free(bag);
            changed = true;
        }
        sk_PKCS7_push(rebuilt, changed ? PKCS12_pack_p7data(bags) : PKCS7_dup(safe));
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    Pkcs12Ptr made(PKCS12_init(NID_pkcs7_data));
    ASSERT_EQ(PKCS12_pack_authsafes(made.get(), rebuilt), 1);
    sk_PKCS7_pop_free(rebuilt, PKCS7_free);
    ASSERT_EQ(PKCS12_set_mac(made.get(), password.c_str(), -1, nullptr, 0, 2048, nullptr), 1);
    WriteBundle(made.get(), file);
}

TEST_F(StoreTool, AbsurdIterationCountsAreRefusedBeforeAnyIsTried)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("gost2012_256");
    const long absurd = 2147483647;

    // The bundle's integrity check asks for 2^31-1 iterations: set, never computed.
    const std::string macBundle = pkcs12(certificate, "secret", false);
    {
        Pkcs12Ptr bundle = ReadBundle(macBundle);
        ASSERT_TRUE(bundle);
        ASSERT_EQ(PKCS12_setup_mac(bundle.get(), static_cast<int>(absurd), nullptr, 0, EVP_sha256()), 1);
        WriteBundle(bundle.get(), macBundle);
    }
    // The bundle's key asks for them, behind a sound check (the certificate is not encrypted).
    const std::string keyBundle = pkcs12(certificate, "secret", false, "-certpbe NONE", "key-iterations.p12");
    SetKeyIterations(keyBundle, "secret", absurd);
    // An encrypted PKCS#8 key asks for them.
    const TestCertificate& protectedOne = store.get("protected");
    X509SigPtr sealed = ReadEncryptedKey(std::filesystem::path(protectedOne.certificateFile).replace_extension(".key"));
    ASSERT_TRUE(sealed);
    SetIterations(sealed.get(), absurd);
    const std::string pkcs8 = store.path("key-iterations.pem");
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pkcs8.c_str(), "w"), BIO_free);
        ASSERT_TRUE(bio && PEM_write_bio_PKCS8(bio.get(), sealed.get()) == 1);
    }
    ASSERT_EQ(run({"remove", certificate.thumbprint, "--yes"}).status, 0);
    ASSERT_EQ(run({"remove", protectedOne.thumbprint, "--yes"}).status, 0);
    ASSERT_EQ(run({"import", protectedOne.derFile}).status, 0);
    const std::vector<std::string> before = storeFiles();

    for (const std::string& file : {macBundle, keyBundle, pkcs8}) {
        const std::string password = file == pkcs8 ? kProtectedKeyPassword : "secret";
        const Outcome refused = run({"import", file, "--password-file", passwordFile(password)});
        EXPECT_EQ(refused.status, 2) << file;
        EXPECT_NE(refused.err.find("2147483647"), std::string::npos) << file << ": " << refused.err;
        EXPECT_EQ(storeFiles(), before) << file;
    }

    // Put in the store folder by hand, such a key is not tried when it is used...
    std::filesystem::copy_file(pkcs8, store.folder() + "/" + protectedOne.thumbprint + ".key");
    {
        FakeDesktop desktop;
        ScopedPasswordPrompt prompt(desktop);
        desktop.passwordAnswers = {std::string(kProtectedKeyPassword)};
        CertContextPtr planted = store.context("protected");
        ASSERT_TRUE(planted && CertHasPrivateKey(planted.get()));
        EXPECT_NE(acquire(planted.get()), 0u);
    }
    // ...and such a bundle is reported, not opened.
    std::filesystem::copy_file(macBundle, store.folder() + "/planted.p12");
    const Outcome listed = run({"list"});
    EXPECT_NE(listed.err.find("planted.p12: контейнер PKCS#12 с недопустимо большим числом итераций"),
              std::string::npos)
        << listed.err;
}

TEST_F(StoreTool, StoredKeysKeepAtLeastTheBundlesWorkFactor)
{
    store.addStandardSet();
    const TestCertificate& certificate = store.get("gost2012_512");
    const std::string keyFile = store.folder() + "/" + certificate.thumbprint + ".key";
    const std::string ordinary = pkcs12(certificate, "secret", false); // OpenSSL's 2048 iterations
    const std::string strong = pkcs12(certificate, "secret", false, "-iter 700000", "strong.p12");

    ASSERT_EQ(run({"remove", certificate.thumbprint, "--yes"}).status, 0);
    ASSERT_EQ(run({"import", ordinary, "--password-file", passwordFile("secret")}).status, 0);
    const auto [floorCount, prf] = StoredKeyProtection(keyFile);
    EXPECT_GE(floorCount, 600000) << "never below the floor";
    EXPECT_EQ(prf, NID_hmacWithSHA256);

    ASSERT_EQ(run({"remove", certificate.thumbprint, "--yes"}).status, 0);
    ASSERT_EQ(run({"import", strong, "--password-file", passwordFile("secret")}).status, 0);
    EXPECT_GE(StoredKeyProtection(keyFile).first, 700000) << "never below the bundle's own count";

    FakeDesktop desktop;
    ScopedPasswordPrompt prompt(desktop);
    desktop.passwordAnswers = {std::string("secret")};
    EXPECT_EQ(acquire(store.context("gost2012_512").get()), 0u) << "the key still opens with the bundle's password";

    ASSERT_EQ(
        run({"new", "--alg", "gost2012_256", "--subject", "CN=Made here", "--password-file", passwordFile("тайна")})
            .status,
        0);
    CertStorePtr opened = store.open();
    const std::string made = DescribeCertificate(FindOneCertificate(opened.get(), "Made here").get()).sha1Thumbprint;
    EXPECT_GE(StoredKeyProtection(store.folder() + "/" + made + ".key").first, 600000);
}

TEST_F(StoreTool, ABundlesAuthoritiesGoToCaAndItsRootIsNamedNotStored)
{
    const OpenSslChain chain(store.path(""));
    WriteFile(store.path("authorities.pem"), ReadFile(chain.intermediate()) + ReadFile(chain.root()));
    const std::string bundle = store.path("signer with chain.p12");
    std::string log;
    ASSERT_EQ(RunOpenSsl(store.path(""),
                         "pkcs12 -export -in '" + chain.signer() + "' -inkey '" + chain.signerKey() +
                             "' -certfile authorities.pem -passout pass:chain-secret -out '" + bundle + "'",
                         &log),
              0)
        << log;
    const std::string password = passwordFile("chain-secret");

    const Outcome imported = run({"import", bundle, "--password-file", password});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "Added the certificate: CN=Test Signer, O=Ordalis Test\n"
                            "Added the certificate to CA: CN=Test Intermediate, O=Ordalis Test\n"
                            "Not stored: the root certificate CN=Test Root, O=Ordalis Test; to trust it: "
                            "ordalis-store import '" +
                                bundle +
                                "' --store ROOT\n"
                                "Added the private key of: CN=Test Signer, O=Ordalis Test\n");
    const StoreListing my = ListStore("MY");
    ASSERT_EQ(my.certificates.size(), 1u) << "the chain does not make --cert names ambiguous";
    EXPECT_TRUE(my.certificates[0].description.hasPrivateKey);
    ASSERT_EQ(ListStore("CA").certificates.size(), 1u);
    EXPECT_EQ(ListStore("CA").certificates[0].description.subject, "CN=Test Intermediate, O=Ordalis Test");
    EXPECT_TRUE(ListStore("ROOT").certificates.empty());

    // The command the report names asks about the root alone, and trusts it on a yes.
    answer = "да";
    const Outcome trusted = run({"import", bundle, "--store", "ROOT", "--password-file", password});
    ASSERT_EQ(trusted.status, 0) << trusted.err;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("CN=Test Root"), std::string::npos) << questions[0];
    EXPECT_EQ(questions[0].find("Test Signer"), std::string::npos) << questions[0];
    EXPECT_EQ(questions[0].find("Test Intermediate"), std::string::npos) << questions[0];
    ASSERT_EQ(ListStore("ROOT").certificates.size(), 1u);
    EXPECT_EQ(ListStore("ROOT").certificates[0].description.subject, "CN=Test Root, O=Ordalis Test");

    const ScopedLanguage russian("ru_RU.UTF-8");
    const Outcome again = run({"import", bundle, "--password-file", password});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Сертификат уже в CA: CN=Test Intermediate, O=Ordalis Test\n"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("Сертификат уже в ROOT: CN=Test Root, O=Ordalis Test\n"), std::string::npos)
        << "a root trusted already is not offered again: " << again.out;
    EXPECT_EQ(ListStore("MY").certificates.size(), 1u);
}

TEST_F(StoreTool, ABundleWithoutARootCannotBeTrusted)
{
    const OpenSslChain chain(store.path(""));
    const std::string bundle = store.path("signer.p12");
    std::string log;
    ASSERT_EQ(RunOpenSsl(store.path(""),
                         "pkcs12 -export -in '" + chain.signer() + "' -inkey '" + chain.signerKey() + "' -certfile '" +
                             chain.intermediate() + "' -passout pass:p12-secret -out signer.p12",
                         &log),
              0)
        << log;
    answer = "да";
    const Outcome refused = run({"import", bundle, "--store", "ROOT", "--password-file", passwordFile("p12-secret")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("нет корневых сертификатов"), std::string::npos) << refused.err;
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(ListStore("ROOT").certificates.empty());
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
