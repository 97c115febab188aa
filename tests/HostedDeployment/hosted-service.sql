-- What one database of a hosted deployment has before the planner's schema arrives (the roles
-- come from hosted-roles.sql): the database owner's rights, and the part of the auth schema that the
-- planner relies on, owned by the auth service's own role. Column types and the caller functions are
-- the hosted service's; its other auth tables are left out.
DO $$
BEGIN
  EXECUTE format('GRANT CREATE, CONNECT, TEMPORARY ON DATABASE %I TO owner_login', current_database());
END
$$;
ALTER SCHEMA public OWNER TO owner_login;
-- Extensions live in a schema of their own, installed by the superuser, on every login's path.
CREATE SCHEMA extensions;
CREATE EXTENSION pgcrypto WITH SCHEMA extensions;
GRANT USAGE ON SCHEMA extensions TO owner_login, anon, authenticated, service_role;
DO $$
BEGIN
  EXECUTE format('ALTER DATABASE %I SET search_path = "$user", public, extensions', current_database());
END
$$;

CREATE SCHEMA auth AUTHORIZATION auth_admin;
SET ROLE auth_admin;

CREATE TABLE auth.users (
  instance_id          uuid,
  id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  aud                  varchar(255),
  role                 varchar(255),
  email                varchar(255),
  encrypted_password   varchar(255),
  email_confirmed_at   timestamptz,
  last_sign_in_at      timestamptz,
  raw_app_meta_data    jsonb,
  raw_user_meta_data   jsonb,
  created_at           timestamptz DEFAULT now(),
  updated_at           timestamptz DEFAULT now()
);

CREATE TABLE auth.sessions (
  id         uuid PRIMARY KEY,
  user_id    uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz DEFAULT now(),
  updated_at timestamptz DEFAULT now()
);

CREATE FUNCTION auth.uid() RETURNS uuid LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                  (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'))::uuid
$$;
CREATE FUNCTION auth.role() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
                  (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'))::text
$$;
CREATE FUNCTION auth.jwt() RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claim', true), ''),
                  nullif(current_setting('request.jwt.claims', true), ''))::jsonb
$$;

RESET ROLE;
-- What the hosted service grants the database owner and the request roles on its auth schema.
GRANT USAGE ON SCHEMA auth TO owner_login, anon, authenticated, service_role;
GRANT ALL ON ALL TABLES IN SCHEMA auth TO owner_login;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA auth TO owner_login, anon, authenticated, service_role;
