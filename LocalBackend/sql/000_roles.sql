-- The two roles requests run as. Nobody logs in as them: the server's own login switches to one of
-- them inside each request's transaction, so row-level security sees the caller.
DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'anon') THEN
    CREATE ROLE anon NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'authenticated') THEN
    CREATE ROLE authenticated NOLOGIN NOINHERIT;
  END IF;
  IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    EXECUTE format('GRANT anon, authenticated TO %I', current_user);
  END IF;
END
$$;

-- The schema files call pgcrypto unqualified. Its functions land in "public", but the server never
-- offers a function that belongs to an extension as a remote procedure.
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;
DO $$
BEGIN
  -- Clusters made by an earlier version kept it in a schema of its own. A hosted deployment keeps
  -- its extensions in a schema of theirs, on the search path, and only its superuser may move them.
  IF (SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace
      WHERE e.extname = 'pgcrypto') <> 'public'
     AND (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    ALTER EXTENSION pgcrypto SET SCHEMA public;
  END IF;
END
$$;

GRANT USAGE ON SCHEMA public TO anon, authenticated;
