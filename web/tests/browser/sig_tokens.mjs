// SoftHSM2 tokens made at test time for the signature tests: a test CA,
// RSA-2048 user certificates imported into software tokens with
// softhsm2-util and pkcs11-tool, a P-256 certificate for signatures made by
// openssl, and one SOFTHSM2_CONF per token set, so no system token is
// touched.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SOFTHSM = '/usr/lib/softhsm/libsofthsm2.so';

// Three token sets: `one` holds card A only; `two` holds card A and card B,
// whose common name is markup; `none` holds no card.
export const CARD_A = { cn: 'Ayşe Yılmaz', serial: '10:01', pin: '482915' };
export const CARD_B = {
  cn: '<b>Mehmet</b> <img src=x onerror=window.__xss=1> Öz',
  serial: '10:02',
  pin: '615073',
};
export const P256 = { cn: 'Elif Kaya', serial: '10:03' };

const SCRIPT = String.raw`
set -e
cd "$1"
M=${SOFTHSM}
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/CN=Norvak Test CA" -set_serial 1 -utf8 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation\nsubjectKeyIdentifier=hash\n' > nr.ext
user() { # name key-options cn serial
  openssl req -new -newkey "$2" -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" -utf8 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -set_serial "$4" -days 365 \
    -extfile nr.ext -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
user a rsa:2048 "$2" 0x1001
user b rsa:2048 "$3" 0x1002
openssl ecparam -name prime256v1 -out p256.param
user ec ec:p256.param "$4" 0x1003
conf() { # set
  mkdir -p "$1/tokens"
  printf 'directories.tokendir = %s/%s/tokens\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n' "$PWD" "$1" > "$1.conf"
}
card() { # set label pin name id
  SOFTHSM2_CONF="$1.conf" softhsm2-util --init-token --free --label "$2" --pin "$3" --so-pin 12345678 >/dev/null
  SOFTHSM2_CONF="$1.conf" softhsm2-util --import "$4.key" --token "$2" --label "$4" --id "$5" --pin "$3" >/dev/null
  SOFTHSM2_CONF="$1.conf" pkcs11-tool --module $M --token-label "$2" --login --pin "$3" \
    --write-object "$4.der" --type cert --id "$5" --label "$4" >/dev/null 2>&1
}
conf one; card one tokA "$5" a 01
conf two; card two tokA "$5" a 01; card two tokB "$6" b 02
conf none
echo done
`;

export function makeTokens() {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-sig-'));
  // A slash in a -subj value must be escaped.
  const subj = (cn) => cn.replace(/\//g, '\\/');
  const args = [dir, subj(CARD_A.cn), subj(CARD_B.cn), subj(P256.cn), CARD_A.pin, CARD_B.pin];
  const out = execFileSync('bash', ['-c', SCRIPT, 'tokens', ...args], { encoding: 'utf8' });
  if (!out.includes('done')) throw new Error(`jetonlar yapılamadı: ${out}`);
  return {
    dir,
    ca: join(dir, 'ca.pem'),
    conf: (set) => join(dir, `${set}.conf`),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

const unzipEntry = (udf, entry) => execFileSync('unzip', ['-p', udf, entry], { maxBuffer: 1 << 26 });

export const zipEntries = (udf) => execFileSync('unzip', ['-Z1', udf], { encoding: 'utf8' }).split('\n').filter(Boolean);

// openssl's own check of the file's sign.sgn over its content.xml against
// the test CA; its exit status and what it printed.
export function opensslVerify(udf, tokens) {
  const sgn = join(tokens.dir, 'check.sgn');
  const xml = join(tokens.dir, 'check.xml');
  writeFileSync(sgn, unzipEntry(udf, 'sign.sgn'));
  writeFileSync(xml, unzipEntry(udf, 'content.xml'));
  try {
    const out = execFileSync(
      'openssl',
      ['cms', '-verify', '-binary', '-inform', 'DER', '-in', sgn, '-content', xml, '-CAfile', tokens.ca, '-purpose', 'any', '-out', '/dev/null'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] },
    );
    return { ok: true, out };
  } catch (e) {
    return { ok: false, out: `${e.stdout ?? ''}${e.stderr ?? ''}` };
  }
}

// A copy of `udf` at `target` with a sign.sgn that openssl made over its
// content.xml with the P-256 certificate.
export function opensslSigned(udf, target, tokens) {
  const xml = join(tokens.dir, 'p256.xml');
  const work = mkdtempSync(join(tokens.dir, 'z-'));
  writeFileSync(xml, unzipEntry(udf, 'content.xml'));
  execFileSync('openssl', [
    'cms', '-sign', '-binary', '-md', 'sha256', '-in', xml,
    '-signer', join(tokens.dir, 'ec.pem'), '-inkey', join(tokens.dir, 'ec.key'),
    '-outform', 'DER', '-out', join(work, 'sign.sgn'),
  ]);
  writeFileSync(target, readFileSync(udf));
  execFileSync('zip', ['-jq', target, join(work, 'sign.sgn')]);
  return target;
}
