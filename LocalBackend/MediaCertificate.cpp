/*
 * Supplies the paths of the three PEM files that give the media host its TLS identity, making them
 * when one is missing. A fresh set starts with a self-signed authority, which then signs the
 * host's certificate. Keys and certificates sit in owning pointers, so a failure at any step
 * throws without leaking them.
 */
#include "LocalBackend/MediaCertificate.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace LocalBackend {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Memory = std::unique_ptr<BIO, decltype(&BIO_free)>;

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("media certificate: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        fail("cannot make a key");
    return key;
}

// The issuer supplies the data for the authority key identifier, the certificate its own key for
// the "hash" value. The key must therefore be set before this is called.
void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        fail("cannot describe the certificate");
    // Adding stores a copy, so the extension made here still has to be freed; -1 appends it.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, bool authority)
{
    Certificate certificate(X509_new(), X509_free);
    if (!certificate)
        fail("cannot make a certificate");
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear (0xff becomes 0x7f) the serial encodes in at most 16 bytes, without a
    // padding zero in front.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting an hour in the past lets clients whose clocks run slightly behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Ten years for the authority, a little over two for the host.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), authority ? 10L * 365 * 86400 : 800L * 86400);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Olvar local backend"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    // Without an issuer the certificate signs itself. Its own subject is then copied as the issuer
    // name, which is why the name entries come first.
    X509 *signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        // A path length of 0 lets this authority sign host certificates but no further
        // authorities.
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Copied from the issuer's subject key identifier, so the authority must already carry
        // that extension.
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host they dialled against these entries, so both the address and the
        // name have to be listed.
        addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        fail("cannot sign a certificate");
    return certificate;
}

QByteArray pem(X509 *certificate)
{
    Memory memory(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(memory.get(), certificate);
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer; the byte array copies it before the BIO is
    // freed.
    const long size = BIO_get_mem_data(memory.get(), &data);
    return QByteArray(data, size);
}

QByteArray pem(EVP_PKEY *key)
{
    Memory memory(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher is given, so the key is written unencrypted and the file's permissions are what
    // guards it.
    PEM_write_bio_PrivateKey(memory.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    return QByteArray(data, size);
}

// Like every file of the server, the certificates are its user's alone.
void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write into the data folder");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit())
        fail("cannot write into the data folder");
}

} // namespace

MediaCertificate MediaCertificate::loadOrCreate(const QString &dataDir)
{
    const QDir dir(dataDir);
    MediaCertificate files{dir.filePath(QStringLiteral("media-ca.pem")), dir.filePath(QStringLiteral("media-cert.pem")),
                           dir.filePath(QStringLiteral("media-key.pem"))};
    // One missing file renews all three, because a new host certificate needs a new authority: the
    // old one's key is gone.
    if (QFile::exists(files.authorityFile) && QFile::exists(files.certificateFile) && QFile::exists(files.keyFile))
        return files;
    const Key authorityKey = newKey();
    const Certificate authority
        = newCertificate(authorityKey.get(), "Olvar local media authority", nullptr, nullptr, true);
    const Key hostKey = newKey();
    const Certificate host = newCertificate(hostKey.get(), "127.0.0.1", authority.get(), authorityKey.get(), false);
    // The authority's key is not kept: nothing else is ever signed with it.
    write(files.keyFile, pem(hostKey.get()));
    // The host's certificate must come first, as a chain file is read from the leaf up to its
    // authority.
    write(files.certificateFile, pem(host.get()) + pem(authority.get()));
    // Written last, so a first start cut short leaves a file missing and the next start makes the
    // whole set again.
    write(files.authorityFile, pem(authority.get()));
    return files;
}

} // namespace LocalBackend
