set client_min_messages = warning;
-- The rules of a workspace that hold whichever way a change arrives (the web pages, the web API,
-- REST): its name, how many one person owns, who renames it, and what an invitation may still
-- grant when it is accepted. Safe to run again.

-- A name is one line of 1 to 80 characters, counted as code points of its composed (NFC) form, so
-- a letter typed with a combining accent counts once wherever it is counted. Names are stored
-- composed for the same reason.
create or replace function public.workspace_name_problem(name text) returns text
language sql immutable as $$
  select case
    when name is null or btrim(name) = '' then 'Enter a name for the workspace.'
    when char_length(normalize(name, NFC)) > 80 then 'A workspace name can be at most 80 characters long.'
    when name ~ '[\x01-\x1f\x7f-\x9f\u2028\u2029]' then 'A workspace name must be a single line of text.'
  end
$$;

-- One person owns at most 20 workspaces. Counted as the owner of the database, since a workspace
-- handed on is counted against its new owner, whose workspaces the caller cannot see. Two creations
-- at once wait for each other on the owner's lock, the same one the workspaces page takes.
create or replace function public.organizations_rules() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  problem text;
begin
  if tg_op = 'INSERT' or new.name is distinct from old.name then
    problem := public.workspace_name_problem(new.name);
    if problem is not null then
      raise exception '%', problem using errcode = '23514', hint = 'workspace_name';
    end if;
    new.name := normalize(new.name, NFC);
  end if;
  if tg_op = 'INSERT' or new.owner_id is distinct from old.owner_id then
    perform pg_advisory_xact_lock(hashtextextended('workspaces-of-' || new.owner_id::text, 0));
    if (select count(*) from public.organizations o where o.owner_id = new.owner_id and o.id <> new.id) >= 20 then
      raise exception 'one person owns at most 20 workspaces' using errcode = '23514', hint = 'workspace_limit';
    end if;
  end if;
  if tg_op = 'UPDATE' and new.name is distinct from old.name and auth.uid() is not null
     and public.org_role(old.id) is distinct from 'owner' then
    raise exception 'only the owner renames a workspace' using errcode = '42501';
  end if;
  return new;
end $$;
drop trigger if exists organizations_rules on public.organizations;
create trigger organizations_rules before insert or update of name, owner_id on public.organizations
  for each row execute function public.organizations_rules();

create or replace function public.team_role_rank(role text) returns integer
language sql immutable as $$
  select case lower(role) when 'owner' then 5 when 'admin' then 4 when 'manager' then 3 when 'editor' then 2
                          when 'viewer' then 1 else 0 end
$$;

-- An invitation gives no more than its inviter still holds: the inviter must still manage the team,
-- as an active owner or admin, with a role at least as high as the one offered. An invitation whose
-- inviter was demoted, removed or has left no longer holds.
create or replace function public.invitation_holds(invite uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (
    select 1 from public.organization_invites i
    join public.organization_members m on m.organization_id = i.organization_id and m.user_id = i.invited_by
    where i.id = invite and m.status = 'active' and lower(m.role) in ('owner', 'admin')
      and public.team_role_rank(m.role) >= public.team_role_rank(i.role))
$$;

create or replace function public.organization_invites_accept_guard() returns trigger
language plpgsql as $$
begin
  if new.status = 'accepted' and old.status is distinct from 'accepted' and not public.invitation_holds(old.id) then
    raise exception 'the invitation gives more than its inviter still holds'
      using errcode = '42501', hint = 'invitation_outranks_inviter';
  end if;
  return new;
end $$;
drop trigger if exists organization_invites_accept_guard on public.organization_invites;
create trigger organization_invites_accept_guard before update of status on public.organization_invites
  for each row execute function public.organization_invites_accept_guard();
