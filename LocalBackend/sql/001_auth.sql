-- Local backend only: the sign-in service's own tables and the caller functions; a hosted deployment has its own.
-- Accounts, sign-in sessions and the one-time secrets of the sign-in flows. Every secret handed out
-- (refresh tokens, codes, mailed links) is kept only as its SHA-256 digest.
CREATE SCHEMA IF NOT EXISTS auth;

CREATE TABLE IF NOT EXISTS auth.users (
  id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  aud                  text NOT NULL DEFAULT 'authenticated',
  role                 text NOT NULL DEFAULT 'authenticated',
  email                text,
  encrypted_password   text,
  email_confirmed_at   timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at     timestamptz,
  last_sign_in_at      timestamptz,
  raw_app_meta_data    jsonb NOT NULL DEFAULT '{}'::jsonb,
  raw_user_meta_data   jsonb NOT NULL DEFAULT '{}'::jsonb,
  created_at           timestamptz NOT NULL DEFAULT now(),
  updated_at           timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS users_email_key ON auth.users (lower(email));

CREATE TABLE IF NOT EXISTS auth.identities (
  id              uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id         uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  provider        text NOT NULL,
  provider_id     text NOT NULL,
  email           text,
  identity_data   jsonb NOT NULL DEFAULT '{}'::jsonb,
  last_sign_in_at timestamptz,
  created_at      timestamptz NOT NULL DEFAULT now(),
  updated_at      timestamptz NOT NULL DEFAULT now(),
  UNIQUE (provider, provider_id)
);

CREATE TABLE IF NOT EXISTS auth.sessions (
  id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id    uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS auth.refresh_tokens (
  id          bigserial PRIMARY KEY,
  token_hash  text NOT NULL UNIQUE,
  parent_hash text,
  user_id     uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  session_id  uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  revoked     boolean NOT NULL DEFAULT false,
  created_at  timestamptz NOT NULL DEFAULT now(),
  updated_at  timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session_idx ON auth.refresh_tokens (session_id);

-- A PKCE sign-in between its start (browser, mailed link) and the code exchange.
CREATE TABLE IF NOT EXISTS auth.flow_state (
  id                    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id               uuid REFERENCES auth.users (id) ON DELETE CASCADE,
  auth_code_hash        text UNIQUE,
  code_challenge        text NOT NULL,
  code_challenge_method text NOT NULL CHECK (code_challenge_method IN ('s256', 'plain')),
  provider_type         text NOT NULL,
  authentication_method text NOT NULL,
  created_at            timestamptz NOT NULL DEFAULT now(),
  auth_code_issued_at   timestamptz
);

-- Mailed confirmation, recovery and invitation links; each works once.
CREATE TABLE IF NOT EXISTS auth.one_time_tokens (
  id            uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id       uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  token_type    text NOT NULL CHECK (token_type IN ('confirmation', 'recovery', 'invite')),
  token_hash    text NOT NULL UNIQUE,
  flow_state_id uuid REFERENCES auth.flow_state (id) ON DELETE SET NULL,
  created_at    timestamptz NOT NULL DEFAULT now()
);

-- The local sign-in page stands in for outside identity providers. Its identities prove who they
-- are with a secret of their own, one per account, kept as a hash: nobody signs in as an existing
-- account through the page without that secret (or, the first time, the account's password).
CREATE TABLE IF NOT EXISTS auth.local_provider_secrets (
  user_id     uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  secret_hash text NOT NULL,
  created_at  timestamptz NOT NULL DEFAULT now()
);
-- A secret set with a new address waits for its sign-in to finish: the flow whose mailed link
-- confirms the address, and whose code only the one who set the secret can exchange. Until then it
-- proves nothing on a confirmed address, and any other mailed link the address's owner follows
-- voids it.
ALTER TABLE auth.local_provider_secrets ADD COLUMN IF NOT EXISTS pending_flow_id uuid;

-- The caller as the server set it for the current transaction.
CREATE OR REPLACE FUNCTION auth.jwt() RETURNS jsonb
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

-- The server also sets the caller's id as a setting of its own, so that policies calling this for
-- every row read one setting rather than parse the claims each time.
CREATE OR REPLACE FUNCTION auth.uid() RETURNS uuid
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT nullif(coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''), auth.jwt() ->> 'sub'), '')::uuid
$$;

-- Fails with its own SQLSTATE (the server answers 401) unless the token's session still exists, so
-- the check travels in the same round trip as the request's statements.
CREATE OR REPLACE FUNCTION auth.require_session(wanted_session text, wanted_user text) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT EXISTS (SELECT FROM auth.sessions s WHERE s.id::text = wanted_session AND s.user_id::text = wanted_user) THEN
    RAISE EXCEPTION 'JWT session has ended' USING ERRCODE = 'OL401';
  END IF;
END
$$;
REVOKE ALL ON FUNCTION auth.require_session(text, text) FROM PUBLIC;

CREATE OR REPLACE FUNCTION auth.role() RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT coalesce(auth.jwt() ->> 'role', 'anon')
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA auth FROM PUBLIC, anon, authenticated;
GRANT USAGE ON SCHEMA auth TO anon, authenticated;
GRANT EXECUTE ON FUNCTION auth.jwt(), auth.uid(), auth.role() TO anon, authenticated;
